import { afterEach, describe, expect, it } from "vitest";
import type { CatalogueType, ProviderSource } from "../sources/providerAdapter.ts";
import { itemStreamUrl, type StreamItem } from "./itemStreamUrl.ts";

const xtream: ProviderSource = { type: "xstream", url: "http://tv.example:8080/base//", username: "u", password: "p" };

afterEach(() => {
  delete (window as unknown as { OrvaneAndroidPlayer?: unknown }).OrvaneAndroidPlayer;
});

const table: [string, ProviderSource | null, CatalogueType, StreamItem | null, string][] = [
  ["no source", null, "vod", { url: "http://x/1.mp4" }, ""],
  ["no item", xtream, "vod", null, ""],
  [
    "Xtream film with its extension in capitals",
    xtream,
    "vod",
    { stream_id: 55, container_extension: "MKV" },
    "http://tv.example:8080/base/movie/u/p/55.mkv",
  ],
  ["Xtream film without an extension", xtream, "vod", { stream_id: "55" }, "http://tv.example:8080/base/movie/u/p/55.mp4"],
  [
    "Xtream user name with a slash",
    { ...xtream, username: "a/b", password: "p w" },
    "vod",
    { stream_id: 1, container_extension: "mp4" },
    "http://tv.example:8080/base/movie/a%2Fb/p%20w/1.mp4",
  ],
  ["Xtream episode", xtream, "series", { stream_id: 901, container_extension: "Mp4" }, "http://tv.example:8080/base/series/u/p/901.mp4"],
  ["Xtream series id when there is no stream id", xtream, "series", { series_id: 7 }, "http://tv.example:8080/base/series/u/p/7.mp4"],
  ["Xtream without a password plays the item's url", { ...xtream, password: "" }, "vod", { stream_id: 1, url: "http://x/own" }, "http://x/own"],
  ["Xtream without a password or item url", { ...xtream, password: "" }, "vod", { stream_id: 1 }, ""],
  ["Xtream live channel", xtream, "live", { stream_id: 1001 }, "http://tv.example:8080/base/live/u/p/1001.m3u8"],
  ["Plex item with its own url, whatever the kind", { type: "plex" }, "live", { url: "http://plex/x" }, "http://plex/x"],
  ["Jellyfin film with its own url", { type: "jellyfin" }, "vod", { url: "http://jf/x" }, "http://jf/x"],
  ["M3U live channel without a url", { type: "m3u" }, "live", { stream_id: 3 }, ""],
  ["M3U live channel with a url", { type: "m3u" }, "live", { stream_id: 3, url: "http://m3u/3.ts" }, "http://m3u/3.ts"],
  ["Plex live channel without a url", { type: "plex" }, "live", { stream_id: 3 }, ""],
  ["Emby film without a url", { type: "emby" }, "vod", { stream_id: 3 }, ""],
];

describe("itemStreamUrl", () => {
  it.each(table)("%s", (_name, source, kind, item, expected) => {
    expect(itemStreamUrl(source, kind, item)).toBe(expected);
  });

  it("gives the Android host's player the MPEG-TS form of a live channel", () => {
    (window as unknown as { OrvaneAndroidPlayer: object }).OrvaneAndroidPlayer = {};
    expect(itemStreamUrl(xtream, "live", { stream_id: 1001 })).toBe("http://tv.example:8080/base/live/u/p/1001.ts");
  });
});
