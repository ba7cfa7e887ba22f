import { invoke, listen } from "../../native/index.ts";
import type { LivePictureInPicture, LivePictureInPictureState } from "../liveControlsStore.ts";
import { CommandLiveDriver } from "./commandLiveDriver.ts";
import { readValue } from "./liveReplies.ts";

// The AVPlayer of the macOS and iOS shells, which adds picture-in-picture: the shell tells each
// attempt's state, and the current attempt's state is the one the controls show.

const PIP_STATES = new Set<LivePictureInPictureState>(["available", "unavailable", "entering", "active", "exiting"]);

export class AppleLiveDriver extends CommandLiveDriver {
  readonly pictureInPicture: LivePictureInPicture;
  private pipState: LivePictureInPictureState = "unavailable";
  private readonly pipByAttempt = new Map<string, LivePictureInPictureState>();
  private readonly pipListeners = new Set<(state: LivePictureInPictureState) => void>();

  constructor(id: "macos-avplayer" | "ios-avplayer") {
    super(id);
    const pip = listen<unknown>("native-live://pip-state", (payload) => this.onPipState(readValue(payload)));
    this.subscriptions = Promise.all([this.subscriptions, pip]).catch(() => {});
    this.pictureInPicture = this.makePictureInPicture();
  }

  protected override adopted(attemptId: string | undefined): void {
    for (const key of [...this.pipByAttempt.keys()]) if (key !== attemptId) this.pipByAttempt.delete(key);
    this.setPipState((attemptId && this.pipByAttempt.get(attemptId)) || "unavailable");
  }

  protected override latestPendingModeWins(): boolean {
    return true;
  }

  private onPipState(payload: unknown): void {
    const { attemptId, state } = (payload ?? {}) as { attemptId?: unknown; state?: unknown };
    if (typeof attemptId !== "string" || !attemptId || !PIP_STATES.has(state as LivePictureInPictureState)) return;
    this.pipByAttempt.set(attemptId, state as LivePictureInPictureState);
    if (this.active && attemptId === this.attemptId) this.setPipState(state as LivePictureInPictureState);
  }

  private setPipState(state: LivePictureInPictureState): void {
    this.pipState = state;
    const snapshot = this.liveControls.getSnapshot();
    this.liveControls.updateSnapshot({ ...snapshot, capabilities: { ...snapshot.capabilities, pictureInPicture: state !== "unavailable" } });
    for (const listener of [...this.pipListeners]) listener(state);
  }

  private makePictureInPicture(): LivePictureInPicture {
    const driver = this;
    const prefix = this.id === "ios-avplayer" ? "ios" : "macos";
    const call = async (command: string) => {
      try {
        return Boolean(await invoke(command, { attemptId: driver.attemptId }));
      } catch {
        return false;
      }
    };
    return {
      get canEnter() {
        return driver.active && driver.pipState === "available";
      },
      get state() {
        return driver.pipState;
      },
      enter: async () =>
        driver.active && driver.attemptId && driver.pipState === "available" ? call(`${prefix}_native_enter_live_pip`) : false,
      exit: async () =>
        driver.active && driver.attemptId && (driver.pipState === "active" || driver.pipState === "entering")
          ? call(`${prefix}_native_exit_live_pip`)
          : false,
      subscribe(listener) {
        driver.pipListeners.add(listener);
        listener(driver.pipState);
        return () => void driver.pipListeners.delete(listener);
      },
    };
  }
}
