import { act, renderHook, waitFor } from "@testing-library/react";
import { IDBFactory } from "fake-indexeddb";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { announceCatalogueChange } from "../sources/catalogueChanges.ts";
import { writeCachedCategories, writeCachedMeta, type Playlist } from "../sources/catalogueCache.ts";
import { loadGuide } from "../sources/guide.ts";
import { handleFetchUrl } from "../test/fakeFetchUrl.ts";
import { registerGuideWorker } from "../test/guideWorker.ts";
import { startTestServer } from "../test/httpServer.ts";
import { writeStreamIndex } from "../sources/streamIndex.ts";
import {
  channelItemId,
  clearChannelHistory,
  recentChannels,
  recordChannelPlay,
  streamsOfCategory,
  withFavoritesCategory,
} from "./liveCatalogue.ts";
import { useProviderData } from "../live/useProviderData.ts";

beforeEach(() => {
  localStorage.clear();
  globalThis.indexedDB = new IDBFactory();
});

describe("favourites", () => {
  const streams = [
    { stream_id: 1, name: "A", category_id: "10" },
    { stream_id: "2", name: "B", category_id: "20" },
    { series_id: 3, name: "C", category_id: "10" },
  ];
  it("puts the pseudo-category first, once, counting favourites among the loaded channels", () => {
    const cats = withFavoritesCategory(
      [{ category_id: "__favorites__", category_name: "old" }, { category_id: "10", category_name: "News" }],
      streams,
      new Set(["1", "3", "99"]),
    );
    expect(cats).toEqual([
      { category_id: "__favorites__", category_name: "Favorites", category_count: 2 },
      { category_id: "10", category_name: "News" },
    ]);
    expect(streamsOfCategory(streams, "__favorites__", new Set(["2"])).map((s) => s.name)).toEqual(["B"]);
    expect(streamsOfCategory(streams, "10", new Set()).map((s) => s.name)).toEqual(["A", "C"]);
  });

  it.each([
    [{ stream_id: "stream_7" }, "7"],
    [{ series_id: 8 }, "8"],
    [{ id: "stream_9" }, "9"],
    [null, ""],
  ])("channelItemId(%o) = %s", (item, id) => expect(channelItemId(item)).toBe(id));
});

describe("channel history", () => {
  it("keeps one entry per channel, newest first, 20 per playlist, and merges playlists newest first", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    for (let i = 1; i <= 21; i++) {
      vi.setSystemTime(1_700_000_000_000 + i * 1000);
      recordChannelPlay("p1", { channelId: `stream_${i}`, name: `C${i}` });
    }
    vi.setSystemTime(1_700_000_100_000);
    const list = recordChannelPlay("p1", { channelId: "stream_5", name: "C5" });
    expect(list).toHaveLength(20);
    expect(list[0]!.channelId).toBe("stream_5");
    expect(list.filter((e) => e.channelId === "stream_5")).toHaveLength(1);
    expect(list.some((e) => e.channelId === "stream_1")).toBe(false);
    vi.setSystemTime(1_700_000_200_000);
    recordChannelPlay("p2", { channelId: "stream_x", name: "X" });
    const recent = recentChannels();
    expect(recent).toHaveLength(20);
    expect(recent.slice(0, 2).map((e) => e.channelId)).toEqual(["stream_x", "stream_5"]);
  });

  it("reads broken storage as empty and clears it", () => {
    localStorage.setItem("orvane_live_channel_history", "[1,2]");
    expect(recentChannels()).toEqual([]);
    clearChannelHistory();
    expect(localStorage.getItem("orvane_live_channel_history")).toBeNull();
  });
});

describe("provider data from the cache", () => {
  const playlist: Playlist = { id: "p1", name: "Home", url: "http://127.0.0.1:9/", type: "m3u", enabled: true };
  const channels = [
    { stream_id: 1, name: "News One", category_id: "10", stream_icon: "", url: "http://x/1", epg_channel_id: "n1" },
    { stream_id: 2, name: "Sport", category_id: "20", stream_icon: "", url: "http://x/2", epg_channel_id: "s" },
  ];

  async function seed() {
    await writeCachedCategories("p1", "live", [
      { category_id: "10", category_name: "News" },
      { category_id: "20", category_name: "Sport" },
    ]);
    await writeStreamIndex("p1", "live", channels);
    await writeCachedMeta("p1", { ...playlist, live_count: 2 });
  }

  it("reads the cached categories and loads a category's channels, keeping only the newest request", async () => {
    await seed();
    const playlists = [playlist];
    const { result } = renderHook(() => useProviderData(playlists));
    await act(() => result.current.loadCached());
    expect(result.current.dataByPlaylist.p1).toMatchObject({ synced: true, loading: false, error: null });
    expect(result.current.dataByPlaylist.p1!.categories.map((c) => c.category_name)).toEqual(["News", "Sport"]);

    await act(async () => {
      const older = result.current.loadLiveCategoryStreams("p1", "10");
      const newer = result.current.loadLiveCategoryStreams("p1", "20");
      await Promise.all([older, newer]);
    });
    expect(result.current.dataByPlaylist.p1).toMatchObject({ loadedCategoryId: "20", streamsLoading: false });
    expect(result.current.dataByPlaylist.p1!.streams.map((s) => s.name)).toEqual(["Sport"]);
    expect(result.current.backgroundTasks).toEqual([]);

    await act(() => result.current.loadLiveCategoryStreams("p1", "__favorites__"));
    expect(result.current.dataByPlaylist.p1!.streams.map((s) => s.name)).toEqual(["News One", "Sport"]);
  });

  it("shows a guide and categories that another screen stored, without loading them itself", async () => {
    const now = Math.floor(Date.now() / 1000);
    const at = (seconds: number) => new Date(seconds * 1000).toISOString().replace(/[-:T]/g, "").slice(0, 14);
    const server = await startTestServer((_request, response) =>
      response.end(`<tv><programme channel="n1" start="${at(now - 60)}" stop="${at(now + 3600)}"><title>Late news</title></programme></tv>`),
    );
    try {
      handleFetchUrl(fakeShell);
      registerGuideWorker();
      const withGuide = { ...playlist, epg_url: `${server.origin}/guide.xml` };
      const playlists = [withGuide];
      const { result } = renderHook(() => useProviderData(playlists));
      await act(() => result.current.loadCached());
      expect(result.current.epgByPlaylist.p1).toBeUndefined();
      expect(result.current.dataByPlaylist.p1!.categories).toEqual([]);

      await act(() => loadGuide(withGuide, true));
      await waitFor(() => expect(result.current.epgByPlaylist.p1?.map((p) => p.title)).toEqual(["Late news"]));
      await act(async () => {
        await seed();
        announceCatalogueChange("p1", "catalogue");
      });
      await waitFor(() => expect(result.current.dataByPlaylist.p1?.categories.map((c) => c.category_name)).toEqual(["News", "Sport"]));
      expect(result.current.dataByPlaylist.p1!.synced).toBe(true);
      expect(server.requests).toHaveLength(1);
    } finally {
      await server.close();
    }
  });

  it("does not synchronise a playlist whose channels are indexed", async () => {
    await seed();
    const playlists = [playlist];
    const { result } = renderHook(() => useProviderData(playlists));
    let tasksSeen = 0;
    await act(async () => {
      const run = result.current.fetchOne("p1");
      expect(result.current.fetchOne("p1")).toBe(run);
      await run;
      tasksSeen = result.current.backgroundTasks.length;
    });
    expect(tasksSeen).toBe(0);
    expect(result.current.dataByPlaylist.p1).toMatchObject({ synced: true, loading: false });
  });

  it("drops the state of a playlist that went away and voids its running load", async () => {
    await seed();
    const { result, rerender } = renderHook(({ list }) => useProviderData(list), { initialProps: { list: [playlist] } });
    await act(() => result.current.loadCached());
    let pending!: Promise<void>;
    act(() => {
      pending = result.current.loadLiveCategoryStreams("p1", "10");
    });
    expect(result.current.backgroundTasks.map((t) => t.id)).toEqual(["live-category:p1:10"]);
    rerender({ list: [] });
    await act(() => pending);
    await waitFor(() => expect(result.current.dataByPlaylist).toEqual({}));
    expect(result.current.backgroundTasks).toEqual([]);
  });
});
