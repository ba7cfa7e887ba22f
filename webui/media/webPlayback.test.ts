import Hls from "hls.js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  destroyPooledVideos,
  getPooledVideo,
  liveHlsConfig,
  mergeStreamStats,
  readPlaybackEnginePreference,
  startWebLivePlayback,
  type WebLivePlaybackOptions,
} from "./webPlayback.ts";

const xtream = { id: "p1", name: "X", type: "xstream", url: "http://127.0.0.1:9/", username: "u", password: "p", enabled: true };

function run(overrides: Partial<WebLivePlaybackOptions> = {}) {
  const seen = { errors: [] as (string | null)[], switches: [] as string[], ready: 0, loading: [] as boolean[] };
  const container = document.createElement("div");
  document.body.appendChild(container);
  const stop = startWebLivePlayback({
    container,
    playlist: xtream,
    channel: { id: "stream_7" },
    preference: "auto",
    fullscreen: false,
    onStats: () => {},
    onLoading: (l) => seen.loading.push(l),
    onError: (e) => seen.errors.push(e),
    onReady: () => seen.ready++,
    onPreferenceSwitch: (p) => seen.switches.push(p),
    ...overrides,
  });
  return { seen, stop, container };
}

function canPlayHls(answer: string) {
  vi.spyOn(HTMLMediaElement.prototype, "canPlayType").mockReturnValue(answer as CanPlayTypeResult);
}

beforeEach(() => {
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.resolve());
});

afterEach(() => {
  destroyPooledVideos();
  vi.restoreAllMocks();
});

describe("settings", () => {
  it("reads the engine preference and merges stats field by field", () => {
    expect(readPlaybackEnginePreference()).toBe("auto");
    localStorage.setItem("orvane_playback_engine", "native");
    expect(readPlaybackEnginePreference()).toBe("native");
    localStorage.setItem("orvane_playback_engine", "vlc");
    expect(readPlaybackEnginePreference()).toBe("auto");
    localStorage.removeItem("orvane_playback_engine");
    expect(mergeStreamStats({ resolution: "1×1", codecs: "a" }, { bitrateKbps: 5, codecs: "b" })).toEqual({
      resolution: "1×1",
      bitrateKbps: 5,
      codecs: "b",
    });
  });

  it("keeps preview buffers shorter than full screen and retries with back-off", () => {
    expect(liveHlsConfig(true).maxBufferLength).toBe(30);
    expect(liveHlsConfig(false).maxBufferLength).toBe(24);
    expect(liveHlsConfig(false).fragLoadPolicy?.default).toMatchObject({
      maxTimeToFirstByteMs: 20000,
      maxLoadTimeMs: 120000,
      errorRetry: { maxNumRetry: 6, retryDelayMs: 1000, maxRetryDelayMs: 8000, backoff: "exponential" },
    });
  });
});

describe("pool", () => {
  it("does not reload the same source and engine, and a release of an earlier owner keeps the element", () => {
    vi.useFakeTimers();
    const entry = getPooledVideo(3);
    expect(getPooledVideo(0)).toBe(entry);
    const a = document.createElement("div");
    const b = document.createElement("div");
    const first = entry.attach(a);
    expect(entry.load("http://h/1.m3u8", "native")).toBe(true);
    expect(entry.load("http://h/1.m3u8", "native")).toBe(false);
    entry.release(first, 1500);
    entry.attach(b);
    expect(entry.video.parentElement).toBe(b);
    vi.advanceTimersByTime(2000);
    expect(entry.src).toBe("http://h/1.m3u8");
    entry.release(first + 1, 1500);
    vi.advanceTimersByTime(1500);
    expect(entry.src).toBe("");
  });
});

describe("web live playback", () => {
  it("an Xtream playlist without a password has no stream URL", () => {
    const { seen } = run({ playlist: { ...xtream, password: "" } });
    expect(seen.errors).toEqual(["No stream URL"]);
  });

  it("plays HLS in the element itself where it can and reports ready once playing", () => {
    canPlayHls("maybe");
    const { seen } = run();
    const video = getPooledVideo().video;
    expect(video.getAttribute("src")).toBe("http://127.0.0.1:9/live/u/p/7.m3u8");
    expect(video.preload).toBe("metadata");
    video.dispatchEvent(new Event("playing"));
    expect(seen.ready).toBe(1);
    expect(seen.loading.at(-1)).toBe(false);
  });

  it.each([
    ["auto", true, ["hlsjs"], null],
    ["native", true, [], "Failed to load stream"],
    ["auto", false, [], "Failed to load stream"],
  ] as const)("a native element error with preference %s (hls.js %s)", (preference, hlsSupported, switches, message) => {
    canPlayHls("maybe");
    vi.spyOn(Hls, "isSupported").mockReturnValue(hlsSupported);
    const { seen } = run({ preference });
    getPooledVideo().video.dispatchEvent(new Event("error"));
    expect(seen.switches).toEqual(switches);
    expect(seen.errors.at(-1)).toBe(message);
  });

  it("without any HLS engine says so", () => {
    canPlayHls("");
    vi.spyOn(Hls, "isSupported").mockReturnValue(false);
    expect(run().seen.errors.at(-1)).toBe("HLS playback not supported");
  });
});

describe("hls.js errors", () => {
  function hlsRun(overrides: Partial<WebLivePlaybackOptions> = {}) {
    canPlayHls("");
    vi.spyOn(Hls, "isSupported").mockReturnValue(true);
    vi.spyOn(Hls.prototype, "loadSource").mockImplementation(() => {});
    vi.spyOn(Hls.prototype, "attachMedia").mockImplementation(() => {});
    vi.spyOn(Hls.prototype, "startLoad").mockImplementation(() => {});
    vi.spyOn(Hls.prototype, "recoverMediaError").mockImplementation(() => {});
    const result = run(overrides);
    const hls = getPooledVideo().hls!;
    // The player's own handlers, called directly: hls.js's internal ones expect a real stream.
    const own = (event: string) => hls.listeners(event as never).at(-1) as unknown as (name: string, data: unknown) => void;
    const fire = (type: string, details: string, fatal = true) => own(Hls.Events.ERROR)(Hls.Events.ERROR, { type, details, fatal });
    const loaded = () => own(Hls.Events.FRAG_LOADED)(Hls.Events.FRAG_LOADED, {});
    return { ...result, hls, fire, loaded };
  }

  it("gives up after the fourth fatal network error without a load in between", () => {
    const { seen, fire, loaded } = hlsRun();
    for (let i = 0; i < 3; i++) fire(Hls.ErrorTypes.NETWORK_ERROR, "manifestLoadError");
    expect(seen.errors.at(-1)).toBe(null);
    loaded();
    for (let i = 0; i < 3; i++) fire(Hls.ErrorTypes.NETWORK_ERROR, "fragLoadError");
    expect(seen.errors.filter(Boolean)).toEqual([]);
    fire(Hls.ErrorTypes.NETWORK_ERROR, "fragLoadError");
    expect(seen.errors.at(-1)).toBe("Stream interrupted. Reconnecting failed (fragLoadError).");
  });

  it("recovers three media errors and gives up on the fourth", () => {
    const { seen, fire } = hlsRun();
    for (let i = 0; i < 3; i++) fire(Hls.ErrorTypes.MEDIA_ERROR, "bufferStalledError");
    expect(Hls.prototype.recoverMediaError).toHaveBeenCalledTimes(3);
    fire(Hls.ErrorTypes.MEDIA_ERROR, "bufferStalledError");
    expect(seen.errors.at(-1)).toBe("Preview cannot decode this channel format.");
  });

  it.each([
    ["auto", "maybe", ["native"]],
    ["hlsjs", "maybe", []],
    ["auto", "", []],
  ] as const)("two buffer-append errors with preference %s, own HLS %o", (preference, own, switches) => {
    const { seen, fire } = hlsRun({ preference });
    canPlayHls(own);
    fire(Hls.ErrorTypes.MEDIA_ERROR, "bufferAppendError", false);
    fire(Hls.ErrorTypes.MEDIA_ERROR, "bufferAppendError", false);
    expect(seen.switches).toEqual(switches);
  });
});
