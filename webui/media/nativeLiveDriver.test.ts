import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { endLiveActionPolling } from "../test/liveActionPolling.ts";
import { LiveControlsStore } from "./liveControlsStore.ts";
import {
  getNativeLiveDriver,
  isAllowedLiveUrl,
  isPreviewCapableDriver,
  parseLivePlayReply,
  parseLiveUpdateReply,
  reliabilityEngineOf,
  type NativeLivePlaybackRequest,
} from "./nativeLiveDriver.ts";

const LINUX_UA = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)";

function flush() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const commands = () => fakeShell.calls.map((c) => c.cmd).filter((c) => c !== "native_take_live_action");
const request = (url = "http://h/live/u/p/1.m3u8", extra: Partial<NativeLivePlaybackRequest> = {}): NativeLivePlaybackRequest => ({
  url,
  title: "One",
  channelId: "stream_1",
  playlistId: "p1",
  ...extra,
});

beforeEach(() => {
  vi.spyOn(navigator, "userAgent", "get").mockReturnValue(LINUX_UA);
  delete (window as unknown as Record<string, unknown>).__orvaneNativeLiveActionReady;
  delete (window as unknown as Record<string, unknown>).__orvaneNativeLiveTelemetryReady;
  fakeShell.handle("native_take_live_action", () => null);
});

afterEach(async () => {
  await endLiveActionPolling();
  vi.restoreAllMocks();
});

describe("checks and replies", () => {
  it.each([
    ["http://h/a.ts", true],
    ["https://h:8080/a", true],
    [" http://h/a", false],
    ["http://h/a\u0007", false],
    ["http://user:pw@h/a", false],
    ["rtmp://h/a", false],
    ["", false],
    ["http://", false],
  ])("isAllowedLiveUrl(%j) = %s", (url, ok) => expect(isAllowedLiveUrl(url)).toBe(ok));

  it.each([
    ['{"ok":true,"attemptId":" windows-attempt-1 "}', { ok: true, attemptId: "windows-attempt-1" }],
    [{ ok: true, attemptId: "  " }, { ok: true }],
    [{ ok: "true" }, { ok: false }],
    ["{broken", { ok: false }],
    [null, { ok: false }],
  ])("parseLivePlayReply(%j)", (value, result) => expect(parseLivePlayReply(value)).toEqual(result));

  it("an update without an answer counts as applied", () => {
    expect(parseLiveUpdateReply(null)).toEqual({ ok: true });
    expect(parseLiveUpdateReply({ ok: false })).toEqual({ ok: false });
  });
});

describe("controls store", () => {
  const tracks = {
    audioTracks: [{ id: "audio:1", label: "English", selected: true }],
    textTracks: [{ id: "text:1", label: "Subs", selected: false }],
    capabilities: { audioTracks: true, textTracks: true, pictureInPicture: false },
  };

  it("takes only the current attempt's state, and nothing after a stop until an attempt is set", () => {
    const store = new LiveControlsStore();
    store.updateSnapshot({ ...tracks, attemptId: "a0" });
    expect(store.getSnapshot().attemptId).toBe("a0");
    store.transitionAttempt("a1");
    store.updateSnapshot({ ...tracks, attemptId: "a0" });
    expect(store.getSnapshot().audioTracks).toEqual([]);
    store.updateSnapshot({ ...tracks, attemptId: "a1" });
    expect(store.getSnapshot().audioTracks).toHaveLength(1);
    store.transitionAttempt();
    store.updateSnapshot({ ...tracks, attemptId: "a2" });
    expect(store.getSnapshot().audioTracks).toEqual([]);
    store.transitionAttempt("a2");
    store.updateSnapshot({ ...tracks, attemptId: "a2" });
    store.updateSnapshot({ reset: true });
    expect(store.getSnapshot()).toEqual({ audioTracks: [], textTracks: [], capabilities: { audioTracks: false, textTracks: false, pictureInPicture: false } });
    const copy = store.getSnapshot();
    copy.audioTracks.push(tracks.audioTracks[0]!);
    expect(store.getSnapshot().audioTracks).toEqual([]);
  });

  it("selects only known tracks of the current attempt", async () => {
    const audio = vi.fn(async () => true);
    const text = vi.fn(async () => true);
    const store = new LiveControlsStore({ selectAudioTrack: audio, selectTextTrack: text });
    store.transitionAttempt("a1");
    store.updateSnapshot({ ...tracks, attemptId: "a1" });
    expect(await store.selectAudioTrack("audio:9", "a1")).toBe(false);
    expect(await store.selectAudioTrack("audio:1", "a0")).toBe(false);
    expect(audio).not.toHaveBeenCalled();
    expect(await store.selectAudioTrack("audio:1", "a1")).toBe(true);
    expect(await store.selectTextTrack(null, "a1")).toBe(true);
    expect(text).toHaveBeenCalledWith(null, "a1");
    // An answer that arrives after the attempt changed counts as not applied.
    const slow = deferred<boolean>();
    audio.mockImplementationOnce(() => slow.promise);
    const pending = store.selectAudioTrack("audio:1", "a1");
    store.transitionAttempt("a2");
    slow.resolve(true);
    expect(await pending).toBe(false);
  });
});

describe("driver choice", () => {
  it("the desktop shell gets the libmpv driver, a plain page the web fallback", () => {
    const driver = getNativeLiveDriver();
    expect(driver.id).toBe("windows-libmpv");
    expect(getNativeLiveDriver()).toBe(driver);
    expect(isPreviewCapableDriver(driver)).toBe(true);
    expect(reliabilityEngineOf(driver)).toBe("libmpv");
    delete (window as unknown as Record<string, unknown>).__ORVANE_INTERNALS__;
    delete (window as unknown as Record<string, unknown>).__ORVANE__;
    const web = getNativeLiveDriver();
    expect(web.id).toBe("web-hls");
    expect(web.canPlayLive()).toBe(false);
    expect(reliabilityEngineOf(web)).toBeUndefined();
  });
});

describe("desktop driver", () => {
  function setUp(replies: { play?: () => unknown; update?: () => unknown } = {}) {
    let proxies = 0;
    fakeShell.handle("prepare_stream_proxy", () => ({ id: `s${++proxies}`, url: `http://127.0.0.1:5/stream/s${proxies}/stream.ts` }));
    fakeShell.handle("release_stream_proxy", () => null);
    let attempts = 0;
    fakeShell.handle("native_play_live", replies.play ?? (() => ({ ok: true, attemptId: `windows-attempt-${++attempts}` })));
    fakeShell.handle("native_update_live", replies.update ?? (() => ({ ok: true })));
    fakeShell.handle("native_stop_live", () => null);
    const telemetry: { event: string; [k: string]: unknown }[] = [];
    window.addEventListener("orvane-native-live-playback", (e) => telemetry.push((e as CustomEvent).detail));
    return { driver: getNativeLiveDriver(), telemetry };
  }

  it("refuses a bad URL without sending anything", async () => {
    const { driver } = setUp();
    expect(await driver.playLiveAttempt(request(" http://h/a.m3u8"))).toEqual({ ok: false });
    expect(await driver.playLiveAttempt(request("http://u:p@h/a.m3u8"))).toEqual({ ok: false });
    expect(commands()).toEqual([]);
  });

  it("proxies a .ts channel once, reports the proxy's steps and releases it on stop", async () => {
    const { driver, telemetry } = setUp();
    const first = await driver.playLiveAttempt(request("http://h/live/u/p/1.ts", { mode: "preview", fallbackUrl: "http://h/live/u/p/1.m3u8" }));
    expect(first).toEqual({ ok: true, attemptId: "windows-attempt-1" });
    const play = fakeShell.calls.find((c) => c.cmd === "native_play_live")!.args as { request: NativeLivePlaybackRequest };
    expect(play.request.url).toBe("http://127.0.0.1:5/stream/s1/stream.ts");
    expect(play.request.fallbackUrl).toBe("http://h/live/u/p/1.m3u8");
    expect(telemetry.map((t) => t.event)).toEqual(["proxy-prepared"]);
    expect(telemetry[0]).toMatchObject({ attemptId: "windows-attempt-1", engine: "windows-libmpv", sourceKind: "direct-ts" });

    fakeShell.emit("stream-proxy://started", { id: "s1" });
    fakeShell.emit("stream-proxy://first-byte", { id: "s1" });
    fakeShell.emit("stream-proxy://first-byte", { id: "s1" });
    expect(telemetry.map((t) => t.event)).toEqual(["proxy-prepared", "proxy-response", "proxy-first-byte"]);

    // The same source again reuses the proxy and goes out as an update; another releases it.
    await driver.playLiveAttempt(request("http://h/live/u/p/1.ts", { mode: "fullscreen" }));
    await driver.playLiveAttempt(request("http://h/live/u/p/2.ts", { mode: "fullscreen" }));
    await flush();
    expect(commands()).toEqual([
      "prepare_stream_proxy",
      "native_play_live",
      "native_update_live",
      "prepare_stream_proxy",
      "release_stream_proxy",
      "native_update_live",
    ]);
    await driver.stopLive();
    expect(commands().slice(-2)).toEqual(["native_stop_live", "release_stream_proxy"]);
    expect(fakeShell.calls.at(-1)!.args).toEqual({ id: "s2" });
  });

  it("a failed proxy sends the source URL and says so", async () => {
    const { driver, telemetry } = setUp();
    fakeShell.handle("prepare_stream_proxy", () => {
      throw "Failed to prepare stream proxy";
    });
    expect((await driver.playLiveAttempt(request("http://h/live/u/p/1.ts"))).ok).toBe(true);
    const play = fakeShell.calls.find((c) => c.cmd === "native_play_live")!.args as { request: NativeLivePlaybackRequest };
    expect(play.request.url).toBe("http://h/live/u/p/1.ts");
    expect(telemetry.map((t) => t.event)).toEqual(["proxy-unavailable"]);
  });

  it("a play answered after a stop is void; a second play while starting goes out as an update with its mode", async () => {
    const answer = deferred<unknown>();
    const { driver } = setUp({ play: () => answer.promise });
    const late = driver.playLiveAttempt(request());
    await flush();
    await driver.stopLive();
    answer.resolve({ ok: true, attemptId: "windows-attempt-1" });
    expect(await late).toEqual({ ok: false });
    expect(driver.liveControls.getSnapshot().attemptId).toBeUndefined();

    const second = deferred<unknown>();
    fakeShell.handle("native_play_live", () => second.promise);
    const one = driver.playLiveAttempt(request("http://h/a.m3u8", { mode: "preview" }));
    const two = driver.playLiveAttempt(request("http://h/a.m3u8"));
    await flush();
    second.resolve({ ok: true, attemptId: "windows-attempt-2" });
    expect(await one).toEqual({ ok: true, attemptId: "windows-attempt-2" });
    expect(await two).toEqual({ ok: true, attemptId: "windows-attempt-2" });
    const update = fakeShell.calls.filter((c) => c.cmd === "native_update_live").at(-1)!.args as { request: NativeLivePlaybackRequest };
    expect(update.request.mode).toBe("fullscreen");
  });

  it("applies controls that arrived before the play answer adopted their attempt", async () => {
    const answer = deferred<unknown>();
    const { driver } = setUp({ play: () => answer.promise });
    const play = driver.playLiveAttempt(request());
    await flush();
    fakeShell.emit("native-live://controls", {
      attemptId: "windows-attempt-7",
      audioTracks: [{ id: "audio:1", label: "A", selected: true }],
      textTracks: [],
      selectedAudioTrackId: "audio:1",
      selectedTextTrackId: null,
      capabilities: { audioTracks: true, textTracks: false, pictureInPicture: false },
    });
    expect(driver.liveControls.getSnapshot().audioTracks).toEqual([]);
    answer.resolve({ ok: true, attemptId: "windows-attempt-7" });
    await play;
    expect(driver.liveControls.getSnapshot()).toMatchObject({ attemptId: "windows-attempt-7", selectedAudioTrackId: "audio:1" });
    fakeShell.handle("native_select_live_text_track", () => true);
    expect(await driver.liveControls.selectTextTrack(null, "windows-attempt-7")).toBe(true);
    expect(fakeShell.calls.at(-1)).toEqual({ cmd: "native_select_live_text_track", args: { trackId: null, attemptId: "windows-attempt-7" } });
  });

  it("a preview stop waits 50 ms, is cancelled by a preview in between, and two stops send one", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { driver } = setUp();
    await driver.previewLiveAttempt!(request());
    void driver.stopPreview!();
    await vi.advanceTimersByTimeAsync(20);
    await driver.previewLiveAttempt!(request());
    await vi.advanceTimersByTimeAsync(100);
    expect(commands().filter((c) => c === "native_stop_live")).toEqual([]);
    const a = driver.stopPreview!();
    const b = driver.stopPreview!();
    await vi.advanceTimersByTimeAsync(60);
    await Promise.all([a, b]);
    expect(commands().filter((c) => c === "native_stop_live")).toEqual(["native_stop_live"]);
  });

  it("relays native telemetry and polls the native actions every 50 ms after each answer", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { driver, telemetry } = setUp();
    const actions: unknown[] = [];
    window.addEventListener("orvane-native-live-action", (e) => actions.push((e as CustomEvent).detail));
    const queue: unknown[] = [{ action: "guide", attemptId: "windows-attempt-1" }, '{"action":"fullscreen"}'];
    fakeShell.handle("native_take_live_action", () => queue.shift() ?? null);
    await driver.playLiveAttempt(request());
    await vi.advanceTimersByTimeAsync(0);
    fakeShell.emit("native-live://telemetry", '{"attemptId":"windows-attempt-1","engine":"windows-libmpv","event":"first-frame"}');
    expect(telemetry.at(-1)).toMatchObject({ event: "first-frame" });
    await vi.advanceTimersByTimeAsync(120);
    expect(actions).toEqual([{ action: "guide", attemptId: "windows-attempt-1" }, { action: "fullscreen" }]);
    const polls = fakeShell.calls.filter((c) => c.cmd === "native_take_live_action").length;
    expect(polls).toBeGreaterThanOrEqual(3);
    expect(polls).toBeLessThanOrEqual(4);
  });
});

describe("Apple driver", () => {
  it("shows the picture-in-picture state of the attempt it adopts, and enters it through the shell", async () => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)");
    fakeShell.handle("native_play_live", () => ({ ok: true, attemptId: "mac-attempt-1" }));
    fakeShell.handle("native_stop_live", () => null);
    fakeShell.handle("macos_native_enter_live_pip", () => true);
    const driver = getNativeLiveDriver();
    expect(driver.id).toBe("macos-avplayer");
    const states: string[] = [];
    driver.pictureInPicture!.subscribe((state) => states.push(state));
    await flush();
    // The shell may tell an attempt's state before the play's answer names the attempt.
    fakeShell.emit("native-live://pip-state", { attemptId: "mac-attempt-1", state: "available" });
    expect(await driver.playLiveAttempt(request())).toEqual({ ok: true, attemptId: "mac-attempt-1" });
    expect(driver.pictureInPicture!.canEnter).toBe(true);
    expect(driver.liveControls.getSnapshot().capabilities.pictureInPicture).toBe(true);
    fakeShell.emit("native-live://pip-state", { attemptId: "mac-attempt-0", state: "active" });
    expect(await driver.pictureInPicture!.enter()).toBe(true);
    expect(fakeShell.calls.at(-1)).toEqual({ cmd: "macos_native_enter_live_pip", args: { attemptId: "mac-attempt-1" } });
    await driver.stopLive();
    expect(states).toEqual(["unavailable", "available", "unavailable"]);
  });
});

describe("Android driver", () => {
  it("plays through the host's object, follows its controls event and defers a preview stop", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const calls: string[] = [];
    let attempts = 0;
    const host = {
      playLive: (json: string) => (calls.push(`play ${JSON.parse(json).mode}`), JSON.stringify({ ok: true, attemptId: `android-${++attempts}` })),
      previewLive: (json: string) => (calls.push(`preview ${JSON.parse(json).mode}`), { ok: true, attemptId: `android-${++attempts}` }),
      stopPreview: () => void calls.push("stop preview"),
      getLiveControls: () => null,
    };
    (window as unknown as { OrvaneAndroidPlayer?: object }).OrvaneAndroidPlayer = host;
    try {
      const driver = getNativeLiveDriver();
      expect([driver.id, getNativeLiveDriver() === driver, isPreviewCapableDriver(driver)]).toEqual(["android-exoplayer", true, true]);
      expect(await driver.playLiveAttempt(request("ftp://h/a.ts"))).toEqual({ ok: false });
      expect(await driver.previewLiveAttempt!(request())).toEqual({ ok: true, attemptId: "android-1" });
      window.dispatchEvent(
        new CustomEvent("orvane-native-live-controls", {
          detail: { attemptId: "android-1", audioTracks: [{ id: "a", label: "A", selected: true }], textTracks: [], selectedAudioTrackId: "a" },
        }),
      );
      expect(driver.liveControls.getSnapshot()).toMatchObject({ attemptId: "android-1", selectedAudioTrackId: "a" });
      // A play within 50 ms of a preview stop cancels it.
      void driver.stopPreview!();
      await vi.advanceTimersByTimeAsync(20);
      expect(await driver.playLiveAttempt(request())).toEqual({ ok: true, attemptId: "android-2" });
      await vi.advanceTimersByTimeAsync(100);
      await Promise.all([driver.stopPreview!(), vi.advanceTimersByTimeAsync(60)]);
      expect(calls).toEqual(["preview preview", "play fullscreen", "stop preview"]);
    } finally {
      delete (window as unknown as { OrvaneAndroidPlayer?: object }).OrvaneAndroidPlayer;
    }
  });
});
