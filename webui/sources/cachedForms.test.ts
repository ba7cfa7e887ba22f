import { describe, expect, it } from "vitest";
import { trimCategory, trimLiveStream, trimSeries, trimVodStream } from "./cachedForms.ts";
import { FNV1A_OFFSET_BASIS, fnv1aUpdate } from "./fnv1a.ts";

describe("cached forms", () => {
  it("keep only their fields and drop what the lists do not need", () => {
    expect(trimCategory({ category_id: "1", category_name: "News", parent_id: 0, category_count: 3 })).toEqual({
      category_id: "1",
      category_name: "News",
      parent_id: 0,
    });
    expect(
      trimLiveStream({ num: 1, stream_id: 7, name: "One", stream_type: "live", is_adult: 0, container_extension: "ts", tv_archive: 1 }),
    ).toEqual({ stream_id: 7, name: "One", stream_type: "live", is_adult: "0", tv_archive: 1 });
    expect(
      trimVodStream({ stream_id: 5, name: "Film", cover: "c.jpg", plot: "p", rating: 7.5, container_extension: "mkv", added: "1" }),
    ).toEqual({ stream_id: 5, name: "Film", rating: "7.5", container_extension: "mkv", added: "1" });
    expect(trimSeries({ series_id: 9, name: "Show", stream_type: "series", cover: "c.jpg", is_adult: 1, rating: 8 })).toEqual({
      series_id: 9,
      name: "Show",
      cover: "c.jpg",
      rating: "8",
      is_adult: "1",
    });
  });

  it("always store a film's rating and a series' rating and adult flag, as the empty text when missing", () => {
    expect(trimVodStream({ stream_id: 1 })).toEqual({ stream_id: 1, rating: "" });
    expect(trimVodStream({ stream_id: 1, rating: null })).toEqual({ stream_id: 1, rating: "" });
    expect(trimSeries({ series_id: 1, is_adult: null })).toEqual({ series_id: 1, rating: "", is_adult: "" });
    expect(trimLiveStream({ stream_id: 1 })).toEqual({ stream_id: 1 });
  });
});

describe("fnv1aUpdate", () => {
  it("is the 32-bit FNV-1a over UTF-16 code units, chained without separators", () => {
    expect(fnv1aUpdate(FNV1A_OFFSET_BASIS, "a")).toBe(0xe40c292c);
    expect(fnv1aUpdate(FNV1A_OFFSET_BASIS, "foobar")).toBe(0xbf9cf968);
    expect(fnv1aUpdate(fnv1aUpdate(FNV1A_OFFSET_BASIS, "foo"), "bar")).toBe(0xbf9cf968);
    expect(fnv1aUpdate(FNV1A_OFFSET_BASIS, undefined)).toBe(FNV1A_OFFSET_BASIS);
    expect(fnv1aUpdate(FNV1A_OFFSET_BASIS, null)).toBe(FNV1A_OFFSET_BASIS);
    expect(fnv1aUpdate(FNV1A_OFFSET_BASIS, 12)).toBe(fnv1aUpdate(FNV1A_OFFSET_BASIS, "12"));
    // One code unit above 0xFF is one step, not two bytes.
    const step = Math.imul(FNV1A_OFFSET_BASIS ^ 0x263a, 16777619) >>> 0;
    expect(fnv1aUpdate(FNV1A_OFFSET_BASIS, "\u263a")).toBe(step);
  });
});
