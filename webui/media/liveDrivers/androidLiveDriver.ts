import { LiveControlsStore, type NativeLiveControlsUpdate } from "../liveControlsStore.ts";
import { DeferredStop } from "./deferredStop.ts";
import { ANDROID_CONTROLS_EVENT, type LivePlayResult, type NativeLiveDriver, type NativeLivePlaybackRequest } from "./liveDriverTypes.ts";
import { isAllowedLiveUrl, parseLivePlayReply, readValue } from "./liveReplies.ts";

// The Android host's player, reached through the object the host puts on the page: its calls
// answer at once, and it tells of new controls with a window event.

export interface AndroidHost {
  playLive(json: string): unknown;
  previewLive?(json: string): unknown;
  stopLive?(): unknown;
  stopPreview?(): unknown;
  getLiveControls?(): unknown;
  selectLiveAudioTrack?(trackId: string, attemptId: string): unknown;
  selectLiveTextTrack?(trackId: string | null, attemptId: string): unknown;
}

export function createAndroidDriver(host: AndroidHost): NativeLiveDriver {
  const hostSelect = (call: (() => unknown) | null): boolean => {
    if (!call) return false;
    try {
      return parseLivePlayReply(call()).ok;
    } catch {
      return false;
    }
  };
  const store = new LiveControlsStore({
    selectAudioTrack: (trackId, attemptId) =>
      hostSelect(host.selectLiveAudioTrack && trackId && attemptId ? () => host.selectLiveAudioTrack!(trackId, attemptId) : null),
    selectTextTrack: (trackId, attemptId) =>
      hostSelect(host.selectLiveTextTrack && attemptId ? () => host.selectLiveTextTrack!(trackId, attemptId) : null),
  });
  const readControls = () => {
    try {
      const state = readValue(host.getLiveControls?.());
      if (state && typeof state === "object") store.updateSnapshot(state as NativeLiveControlsUpdate);
    } catch {
      // The host had nothing to say.
    }
  };
  if (host.getLiveControls) {
    window.addEventListener(ANDROID_CONTROLS_EVENT, (event) => {
      const detail = (event as CustomEvent).detail;
      if (detail && typeof detail === "object") store.updateSnapshot(detail as NativeLiveControlsUpdate);
      else readControls();
    });
    readControls();
  }
  const deferred = new DeferredStop();
  const start = (call: ((json: string) => unknown) | undefined, request: NativeLivePlaybackRequest): LivePlayResult => {
    deferred.cancel();
    if (!call || !isAllowedLiveUrl(request.url)) return { ok: false };
    try {
      const result = parseLivePlayReply(call.call(host, JSON.stringify(request)));
      if (result.ok) store.transitionAttempt(result.attemptId);
      return result;
    } catch {
      return { ok: false };
    }
  };
  const driver: NativeLiveDriver = {
    id: "android-exoplayer",
    canPlayLive: () => true,
    liveControls: store,
    playLiveAttempt: async (request) => start(host.playLive, { ...request, mode: request.mode ?? "fullscreen" }),
    playLive: async (request) => (await driver.playLiveAttempt(request)).ok,
    stopLive: async () => {
      store.transitionAttempt();
      try {
        host.stopLive?.();
      } catch {
        // Nothing more to stop.
      }
    },
  };
  if (host.previewLive) {
    driver.previewLiveAttempt = async (request) => start(host.previewLive, { ...request, mode: "preview" });
    driver.previewLive = async (request) => (await driver.previewLiveAttempt!(request)).ok;
  }
  if (host.stopPreview) driver.stopPreview = () => deferred.schedule(() => void host.stopPreview!());
  return driver;
}
