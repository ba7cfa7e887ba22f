import { invoke, listen } from "../../native/index.ts";
import { LIVE_ACTION_EVENT, LIVE_PLAYBACK_EVENT } from "./liveDriverTypes.ts";
import { readValue } from "./liveReplies.ts";

// The native player's telemetry and the user's actions on its own controls, relayed to the page
// as window events: once per page, however many drivers and players start them.

const ACTION_POLL_MS = 50;

interface RelayWindow {
  __orvaneNativeLiveTelemetryReady?: Promise<() => void>;
  __orvaneNativeLiveActionReady?: object;
}
const relayWindow = () => window as unknown as RelayWindow;

export function startLiveTelemetryRelay(): Promise<() => void> {
  const w = relayWindow();
  if (w.__orvaneNativeLiveTelemetryReady) return w.__orvaneNativeLiveTelemetryReady;
  const pending = listen<unknown>("native-live://telemetry", (payload) => {
    window.dispatchEvent(new CustomEvent(LIVE_PLAYBACK_EVENT, { detail: readValue(payload) }));
  });
  w.__orvaneNativeLiveTelemetryReady = pending;
  pending.catch(() => {
    if (relayWindow().__orvaneNativeLiveTelemetryReady === pending) delete relayWindow().__orvaneNativeLiveTelemetryReady;
  });
  return pending;
}

export function startLiveActionPolling(): void {
  const w = relayWindow();
  if (w.__orvaneNativeLiveActionReady) return;
  const token = {};
  w.__orvaneNativeLiveActionReady = token;
  void (async () => {
    while (relayWindow().__orvaneNativeLiveActionReady === token) {
      try {
        const action = readValue(await invoke("native_take_live_action"));
        if (action !== null && action !== undefined)
          window.dispatchEvent(new CustomEvent(LIVE_ACTION_EVENT, { detail: action }));
      } catch {
        // A failed poll is retried on the next tick.
      }
      await new Promise((resolve) => setTimeout(resolve, ACTION_POLL_MS));
    }
  })();
}
