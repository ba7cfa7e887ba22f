import { describe, expect, it } from "vitest";
import {
  groupStartsOpen,
  prepareSource,
  programmeChannelFinder,
  searchSource,
  type SearchResultGroup,
  type SourceCatalogue,
} from "./searchRules.ts";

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
const find = async (source: SourceCatalogue, query: string) => searchSource(await prepareSource(source), query);
const itemsOf = (group: SearchResultGroup | undefined) => Array.from({ length: group?.count ?? 0 }, (_, i) => group!.itemAt(i));

describe("search in one source", async () => {
  it("matches trimmed, case-insensitive substrings and numbers channels by name order", async () => {
    const source = catalogue({
      live: [
        { stream_id: 2, name: "news at ten", category_id: "5" },
        { stream_id: 1, name: "Sky News", category_id: "9" },
        { stream_id: 3, name: "Arena Sport" },
      ],
    });
    const { channels } = await find(source, " News ".trim().toLowerCase());
    expect(itemsOf(channels).map((i) => [i.title, i.meta, i.preview.channelNumber])).toEqual([
      ["news at ten", "News", 2],
      ["Sky News", "9", 3],
    ]);
    expect(channels?.itemAt(1).id).toBe("channel-p1-1");
  });

  it("falls back to the live page's channels when the cache has none", async () => {
    const { channels } = await find(catalogue({ loadedChannels: [{ stream_id: 8, name: "World News" }] }), "news");
    expect(itemsOf(channels).map((i) => i.title)).toEqual(["World News"]);
  });

  it("lists identical guide entries once and matches their channel in any case", async () => {
    const programme = { channel_id: " BBC.uk ", start: at("2026-03-01T18:00:00Z"), stop: at("2026-03-01T18:30:00Z"), title: "Evening News" };
    const source = catalogue({
      live: [{ stream_id: 4, name: "BBC One", epg_channel_id: "bbc.UK", category_id: "5" }],
      programmes: [programme, { ...programme }, { ...programme, title: "Weather" }],
    });
    const { programs, movies } = await find(source, "news");
    expect(programs?.count).toBe(1);
    expect(programs?.itemAt(0)).toMatchObject({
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
    expect(programmeChannelFinder([channel])({ channel_id: channelId, start: 0, stop: 1, title: "t" })).toBe(channel);
  });

  it("matches a programme to the first channel in order that any of its names fits", () => {
    const channels = [{ stream_id: 7, name: "Alpha" }, { stream_id: 8, name: "Beta", epg_channel_id: "stream_7" }, { stream_id: 9, name: "7" }];
    const channelOf = programmeChannelFinder(channels);
    expect([" STREAM_7 ", "beta", "9", "none"].map((id) => channelOf({ channel_id: id, start: 0, stop: 1, title: "t" })?.name)).toEqual([
      "Alpha",
      "Beta",
      "7",
      undefined,
    ]);
  });

  it("describes films and series by year, duration and genre, else their category", async () => {
    const source = catalogue({
      vod: [
        { stream_id: 1, name: "Heat (1995)", episode_run_time: "170", genre: "Crime" },
        { stream_id: 2, name: "Heat Wave", category_id: "44" },
      ],
      series: [{ series_id: 3, name: "Heatwave Diaries", releaseDate: "2021-05-01", episode_run_time: "45" }],
    });
    const { movies, series } = await find(source, "heat");
    expect(itemsOf(movies).map((i) => i.meta)).toEqual(["1995 • 2h 50m • Crime", "44"]);
    expect(itemsOf(series).map((i) => [i.id, i.meta])).toEqual([["series-p1-3", "2021 • 45m episodes"]]);
  });

  it("opens groups of at most five results", () => {
    const group = (count: number) => ({ playlistId: "p", playlistName: "P", count, itemAt: () => ({ id: "i", title: "t", preview: {} as never }) });
    expect(groupStartsOpen(group(5))).toBe(true);
    expect(groupStartsOpen(group(6))).toBe(false);
  });
});
