import { LiveControlsStore } from "../liveControlsStore.ts";
import type { NativeLiveDriver } from "./liveDriverTypes.ts";

// A page without a native player: it plays nothing natively, so the players use web playback.

export function createWebFallbackDriver(): NativeLiveDriver {
  return {
    id: "web-hls",
    canPlayLive: () => false,
    liveControls: new LiveControlsStore(),
    playLiveAttempt: async () => ({ ok: false }),
    playLive: async () => false,
    stopLive: async () => {},
  };
}
