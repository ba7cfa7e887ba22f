import { describe, expect, it } from "vitest";
import {
  clockText,
  durationFromMetadata,
  hlsFatalStep,
  isRemoteBack,
  isRemoteSelect,
  loadPlayerPreferences,
  redactPlaybackUrl,
  remoteDirection,
  savePlayerPreferences,
  sourceLabel,
} from "./videoPlayerRules.ts";

describe("on-demand player rules", () => {
  it.each([
    ["http://127.0.0.1:5/stream/abc/stream.mkv", "proxied MKV"],
    ["http://h/movie/u/p/1.mp4?token=x", "direct MP4"],
    ["http://h/proxy/play?url=http%3A%2F%2Fo%2Fa%2Fplaylist.m3u8", "proxied HLS"],
    ["http://h/get.php?type=mpegurl", "direct HLS"],
    ["http://h/play/12", "direct video"],
  ])("labels %s as %s", (url, label) => {
    expect(sourceLabel(url)).toBe(label);
  });

  it.each([
    [["2019", "1h 45m", "Drama"], 6300],
    [["2019", "", "1:30:05"], 5405],
    [["2020", "95:30"], 5730],
    [["90m"], 5400],
    [["2001", "2h"], 7200],
    [["45s"], 45],
    [["Drama", "runtime 110"], 6600],
    [["2019", "Drama"], undefined],
    [[], undefined],
  ] as [string[], number | undefined][])("reads the duration of %j", (metadata, seconds) => {
    expect(durationFromMetadata(metadata)).toBe(seconds);
  });

  it.each([
    [{ type: "networkError", details: "fragLoadError" }, { network: 0, media: 0 }, { kind: "reload" }],
    [{ type: "networkError", details: "fragLoadError" }, { network: 3, media: 0 }, { kind: "fail", message: "Network blocked the stream (check server, network, or CORS policy)." }],
    [{ type: "networkError", details: "manifestLoadError", response: { code: 404 } }, { network: 0, media: 0 }, { kind: "fail", message: "The provider's server does not have this video (HTTP 404)." }],
    [{ type: "networkError", details: "fragLoadError", response: { code: 410 } }, { network: 0, media: 0 }, { kind: "fail", message: "The provider's server does not have this video (HTTP 410)." }],
    [{ type: "networkError", details: "manifestLoadError", response: { code: 500 } }, { network: 0, media: 0 }, { kind: "fail", message: "Network blocked the stream (check server, network, or CORS policy)." }],
    [{ type: "networkError", details: "levelLoadTimeOut" }, { network: 0, media: 0 }, { kind: "fail", message: "Network blocked the stream (check server, network, or CORS policy)." }],
    [{ type: "mediaError", details: "bufferStalledError" }, { network: 0, media: 2 }, { kind: "recover" }],
    [{ type: "mediaError", details: "bufferStalledError" }, { network: 0, media: 3 }, { kind: "fail", message: "Video codec decode failed." }],
    [{ type: "otherError", details: "internalException" }, { network: 0, media: 0 }, { kind: "fail", message: "Media error occurred." }],
  ])("answers the fatal hls.js error %j after %j with %j", (error, tries, step) => {
    expect(hlsFatalStep(error, tries)).toEqual(step);
  });

  it("writes clocks", () => {
    expect([NaN, 0, -3, 59.9, 61, 3600, 3725].map(clockText)).toEqual([
      "00:00",
      "00:00",
      "00:00",
      "00:59",
      "01:01",
      "01:00:00",
      "01:02:05",
    ]);
  });

  it.each([
    ["http://h:8080/movie/alice/secret/12.mkv?token=abc", "http://h:8080/movie/<user>/<password>/12.mkv?token=<redacted>"],
    ["http://bob:pw@h/a/b.mp4", "http://h/a/b.mp4"],
    ["http://h/live/u/p", "http://h/live/u/p"],
    [
      "http://127.0.0.1:9/proxy?url=http%3A%2F%2Fh%2Fseries%2Fu%2Fp%2F3.mp4%3Fk%3D1",
      "http://127.0.0.1:9/proxy?url=http://h/series/<user>/<password>/3.mp4?k=<redacted>",
    ],
    ["not a url", "<invalid-url>"],
  ])("redacts %s", (url, redacted) => {
    expect(redactPlaybackUrl(url)).toBe(redacted);
  });

  it("recognises remote keys by key, code and key code", () => {
    expect([{ key: " Enter " }, { code: "NumpadEnter" }, { keyCode: 23 }, { key: "Go" }].every(isRemoteSelect)).toBe(true);
    expect(isRemoteSelect({ key: "a", keyCode: 65 })).toBe(false);
    expect([{ key: "Escape" }, { code: "BrowserBack" }, { which: 4 }, { key: "Back" }].every(isRemoteBack)).toBe(true);
    expect(isRemoteBack({ key: "Delete" })).toBe(false);
    expect(remoteDirection({ key: "DPAD_LEFT" })).toBe("left");
    expect(remoteDirection({ key: "MediaFastForward" })).toBe("right");
    expect(remoteDirection({ keyCode: 19 })).toBe("up");
    expect(remoteDirection({ code: "ArrowDown" })).toBe("down");
    expect(remoteDirection({ key: "Enter", keyCode: 13 })).toBeUndefined();
  });

  it("keeps track preferences, null meaning subtitles off", () => {
    localStorage.setItem("orvane_player_preferences", "{not json");
    expect(loadPlayerPreferences()).toEqual({});
    localStorage.setItem("orvane_player_preferences", JSON.stringify({ audioLanguage: 3, subtitleLanguage: null }));
    expect(loadPlayerPreferences()).toEqual({ subtitleLanguage: null });
    savePlayerPreferences({ audioLanguage: "de" });
    expect(loadPlayerPreferences()).toEqual({ audioLanguage: "de", subtitleLanguage: null });
    localStorage.clear();
  });
});
