import { describe, expect, it } from "vitest";
import { filmDatabaseUrl, trailerUrl } from "./mediaLinks.ts";
import { formatWarning, getPlaybackOptions, isBrowserPlayableFormat, type PlaybackPlatform } from "./playability.ts";

describe("playability", () => {
  it.each([
    ["http://h/movie/u/p/1.mkv", true],
    ["http://h/movie/u/p/1.MP4?token=a.mkv", false],
    ["not a url", false],
  ] as const)("judges %s by the last path segment (blocked: %s)", (url, blocked) => {
    expect(isBrowserPlayableFormat(url)).toBe(!blocked);
  });

  it("prefers the container extension over the URL", () => {
    expect(isBrowserPlayableFormat({ container_extension: " .MKV ", url: "http://h/1.mp4" })).toBe(false);
    expect(isBrowserPlayableFormat({ container_extension: "mp4", url: "http://h/1.avi" })).toBe(true);
    expect(isBrowserPlayableFormat({ container_extension: "", url: "http://h/1.wmv" })).toBe(false);
  });

  const cases: [string, Parameters<typeof getPlaybackOptions>[0], boolean, boolean, string][] = [
    ["mkv on the desktop", { source: "http://h/1.mkv", containerExtension: "mkv", platform: "desktop" }, false, true, "Open in VLC"],
    ["mp4 on the desktop", { source: "http://h/1.mp4", containerExtension: "mp4", platform: "desktop" }, true, true, "Open in external player"],
    ["mkv in a browser", { source: "http://h/1.mkv", containerExtension: "mkv", platform: "web" }, true, true, "Open in external player"],
    ["media server without URL", { source: "", providerType: "jellyfin", platform: "desktop" }, true, true, "Open in external player"],
    ["xtream without URL", { source: "", providerType: "xtream", platform: "desktop" }, false, false, "Open in external player"],
    ["while loading", { source: "http://h/1.mp4", loading: true, platform: "desktop" }, false, true, "Open in external player"],
  ];
  it.each(cases)("options for %s", (_name, input, canPlay, canOpenExternal, externalLabel) => {
    expect(getPlaybackOptions(input)).toEqual({ canPlay, canOpenExternal, externalLabel });
  });

  it("takes the desktop branch inside this program's shell", () => {
    const platform: PlaybackPlatform = "desktop";
    expect(getPlaybackOptions({ source: "http://h/1.mkv" })).toEqual(getPlaybackOptions({ source: "http://h/1.mkv", platform }));
  });

  it("warns about AVI and TS only", () => {
    expect(formatWarning("http://h/a/film.AVI?x=1")).toBe("AVI may not play in browser. Try Android app or external player.");
    expect(formatWarning("http://h/live/1.ts")).toBe("TS may not play in browser. Try Android app or external player.");
    expect(formatWarning("http://h/film.mkv")).toBeUndefined();
    expect(formatWarning("::")).toBeUndefined();
  });
});

describe("media links", () => {
  const watch = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
  it.each([
    ["dQw4w9WgXcQ", watch],
    [" https://youtu.be/dQw4w9WgXcQ?t=3 ", watch],
    ["https://www.youtube.com/watch?v=dQw4w9WgXcQ", watch],
    ["https://m.youtube.com/embed/dQw4w9WgXcQ", watch],
    ["https://www.youtube-nocookie.com/shorts/dQw4w9WgXcQ", watch],
    ["https://vimeo.com/12345", "https://vimeo.com/12345"],
    ["trailers/film one", ""],
    ["ab", ""],
    ["   ", ""],
  ])("trailer %j", (value, expected) => {
    expect(trailerUrl(value)).toBe(expected);
  });

  it("links the film database only for numeric ids", () => {
    expect(filmDatabaseUrl(" 603 ")).toBe("https://www.themoviedb.org/movie/603");
    expect(filmDatabaseUrl("tt0133093")).toBe("");
    expect(filmDatabaseUrl(undefined)).toBe("");
  });
});
