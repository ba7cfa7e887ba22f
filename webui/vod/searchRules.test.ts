import { describe, expect, it } from "vitest";
import { groupStartsOpen, matchProgrammeChannel, searchSource, type SourceCatalogue } from "./searchRules.ts";

const at = (iso: string) => Date.parse(iso) / 1000;
const catalogue = (over: Partial<SourceCatalogue> = {}): SourceCatalogue => ({
  playlistId: "p1",
  playlistName: "Home",
  live: [],
  vod: [],
  series: [],
  loadedCategories: [{ category_id: "5", category_name: "News" }],
  loadedChannels: [],
  programmes: [],
  ...over,
});

describe("search in one source", () => {
  it("matches trimmed, case-insensitive substrings and numbers channels by name order", () => {
    const source = catalogue({
      live: [
        { stream_id: 2, name: "news at ten", category_id: "5" },
        { stream_id: 1, name: "Sky News", category_id: "9" },
        { stream_id: 3, name: "Arena Sport" },
      ],
    });
    const { channels } = searchSource(source, " News ".trim().toLowerCase());
    expect(channels?.items.map((i) => [i.title, i.meta, i.preview.channelNumber])).toEqual([
      ["news at ten", "News", 2],
      ["Sky News", "9", 3],
    ]);
    expect(channels?.items[1]!.id).toBe("channel-p1-1");
  });

  it("falls back to the live page's channels when the cache has none", () => {
    const { channels } = searchSource(catalogue({ loadedChannels: [{ stream_id: 8, name: "World News" }] }), "news");
    expect(channels?.items.map((i) => i.title)).toEqual(["World News"]);
  });

  it("lists identical guide entries once and matches their channel in any case", () => {
    const programme = { channel_id: " BBC.uk ", start: at("2026-03-01T18:00:00Z"), stop: at("2026-03-01T18:30:00Z"), title: "Evening News" };
    const source = catalogue({
      live: [{ stream_id: 4, name: "BBC One", epg_channel_id: "bbc.UK", category_id: "5" }],
      programmes: [programme, { ...programme }, { ...programme, title: "Weather" }],
    });
    const { programs, movies } = searchSource(source, "news");
    expect(programs?.items).toHaveLength(1);
    expect(programs?.items[0]).toMatchObject({
      title: "Evening News",
      meta: "Mar 1, 2026, 6:00 PM – 6:30 PM • BBC One",
      preview: { meta: "Mar 1, 2026, 6:00 PM – 6:30 PM", channelName: "BBC One", categoryName: "News" },
    });
    expect(movies).toBeUndefined();
  });

  it.each([
    ["stream_12", { stream_id: 12, name: "X" }],
    ["12", { stream_id: "stream_12", name: "X" }],
    ["sky one", { stream_id: 1, name: " Sky One " }],
  ])("matches programme channel %s", (channelId, channel) => {
    expect(matchProgrammeChannel({ channel_id: channelId, start: 0, stop: 1, title: "t" }, [channel])).toBe(channel);
  });

  it("describes films and series by year, duration and genre, else their category", () => {
    const source = catalogue({
      vod: [
        { stream_id: 1, name: "Heat (1995)", episode_run_time: "170", genre: "Crime" },
        { stream_id: 2, name: "Heat Wave", category_id: "44" },
      ],
      series: [{ series_id: 3, name: "Heatwave Diaries", releaseDate: "2021-05-01", episode_run_time: "45" }],
    });
    const { movies, series } = searchSource(source, "heat");
    expect(movies?.items.map((i) => i.meta)).toEqual(["1995 • 2h 50m • Crime", "44"]);
    expect(series?.items.map((i) => [i.id, i.meta])).toEqual([["series-p1-3", "2021 • 45m episodes"]]);
  });

  it("opens groups of at most five results", () => {
    const items = (n: number) => Array.from({ length: n }, (_, i) => ({ id: String(i), title: "t", preview: {} as never }));
    expect(groupStartsOpen({ playlistId: "p", playlistName: "P", items: items(5) })).toBe(true);
    expect(groupStartsOpen({ playlistId: "p", playlistName: "P", items: items(6) })).toBe(false);
  });
});
