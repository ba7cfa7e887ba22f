import { IDBFactory } from "fake-indexeddb";
import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  clearProviderCache,
  getCategories,
  readAllCachedMetas,
  readCachedCategories,
  readCachedEpg,
  readCachedFile,
  readCachedMeta,
  readCachedVersion,
  writeCachedCategories,
  writeCachedEpg,
  writeCachedFile,
  writeCachedMeta,
  type Playlist,
} from "./catalogueCache.ts";
import { PROVIDER_DB_VERSION } from "./providerDb.ts";
import { getCachedStreams, getStreamCount, getStreamPage, writeStreamIndex } from "./streamIndex.ts";

const playlist = (id: string, user_id: string | null): Playlist => ({ id, name: id, url: "http://h", type: "m3u", enabled: true, user_id });
const category = (category_id: unknown, category_name: string) => ({ category_id, category_name });
const file = (version: string, categories: Record<string, unknown>[] = [], streams: Record<string, unknown>[] = []) => ({
  version,
  fetched_at: "2024-01-01T00:00:00.000Z",
  categories,
  streams,
});

function openAt(version: number, upgrade?: (db: IDBDatabase) => void): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open("provider-data", version);
    request.onupgradeneeded = () => upgrade?.(request.result);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
});

describe("categories", () => {
  const cats = [category("a", "Zeta"), category("b", "Alpha"), category("c", "Beta")];

  it("sorts by the user's order, unordered ones after it by name, and hides what the user hid", async () => {
    await writeCachedCategories("p", "vod", cats);
    const ids = async (prefs?: Parameters<typeof getCategories>[2]) =>
      (await getCategories("p", "vod", prefs)).map((c) => c.category_id);
    expect(await ids()).toEqual(["b", "c", "a"]);
    expect(await ids({ hiddenCategoryIds: new Set(), sortOrder: new Map([["b", 0]]) })).toEqual(["b", "c", "a"]);
    expect(await ids({ hiddenCategoryIds: new Set(["c"]), sortOrder: new Map([["a", 0], ["b", 5]]) })).toEqual(["a", "b"]);
    expect(await readCachedCategories("p", "vod")).toEqual(cats);
  });

  it("answers the file's categories when the categories record is empty, and copies them over", async () => {
    await writeCachedFile("p", "vod", file("1", cats));
    await writeCachedCategories("p", "vod", []);
    expect((await getCategories("p", "vod")).map((c) => c.category_name)).toEqual(["Alpha", "Beta", "Zeta"]);
    await vi.waitFor(async () => expect(await readCachedCategories("p", "vod")).toEqual(cats));
    expect(await getCategories("p", "live")).toEqual([]);
  });
});

describe("records", () => {
  it("keeps file, meta and guide records and reads the live version from the meta record", async () => {
    await writeCachedFile("p", "live", file("aaaaaaaa", [category("1", "News")]));
    await writeCachedFile("p", "vod", file("bbbbbbbb"));
    expect(await readCachedFile("p", "live")).toEqual(file("aaaaaaaa", [category("1", "News")]));
    expect(await readCachedCategories("p", "live")).toEqual([category("1", "News")]);
    expect(await readCachedVersion("p", "live")).toBeNull();
    expect(await readCachedVersion("p", "vod")).toBe("bbbbbbbb");
    await writeCachedMeta("p", { ...playlist("p", "u1"), local_version: "cccccccc" });
    expect(await readCachedVersion("p", "live")).toBe("cccccccc");

    const programs = [{ channel_id: "c", start: 1, stop: 2, title: "T" }];
    await writeCachedEpg("p", programs);
    expect(await readCachedEpg("p")).toEqual(programs);
    expect(await readCachedEpg("q")).toBeNull();
  });

  it("lists the meta records of one user in key order", async () => {
    for (const meta of [playlist("z", "u1"), playlist("a", "u2"), playlist("m", "u1"), playlist("n", null)]) {
      await writeCachedMeta(meta.id, meta);
    }
    expect((await readAllCachedMetas("u1")).map((m) => m.id)).toEqual(["m", "z"]);
    expect(await readAllCachedMetas(null)).toEqual([]);
  });

  it("empties every store", async () => {
    await writeCachedFile("p", "vod", file("1", [category("1", "A")], [{ stream_id: 1, name: "A" }]));
    await writeStreamIndex("p", "vod", [{ stream_id: 1, name: "A" }]);
    await writeCachedMeta("p", playlist("p", "u"));
    await writeCachedEpg("p", []);
    await clearProviderCache();
    expect(await readCachedFile("p", "vod")).toBeNull();
    expect(await readCachedCategories("p", "vod")).toBeNull();
    expect(await readCachedMeta("p")).toBeNull();
    expect(await readCachedEpg("p")).toBeNull();
    expect(await getCachedStreams("p", "vod")).toEqual([]);
    expect(await getStreamCount("p", "vod")).toBeNull();
  });
});

describe("the database", () => {
  it("adds the missing stores to an older database and keeps its records", async () => {
    const old = await openAt(3, (db) => {
      db.createObjectStore("files", { keyPath: ["playlistId", "type"] }).put({ playlistId: "p", type: "vod", ...file("1", [], [{ stream_id: 5, name: "Old" }]) });
      db.createObjectStore("meta", { keyPath: "id" });
    });
    old.close();
    expect(await getCachedStreams("p", "vod")).toEqual([{ stream_id: 5, name: "Old" }]);
    const upgraded = await openAt(PROVIDER_DB_VERSION);
    expect([...upgraded.objectStoreNames].sort()).toEqual(["categories", "counts", "epg", "files", "meta", "stream_blocks"]);
    upgraded.close();
  });

  it("carries a store of one record per item over into blocks, losing none", async () => {
    // The stores as the version before blocks made them, and its records in its own form.
    const entry = (playlistId: string, type: string, item: Record<string, unknown>) => ({
      ...item,
      playlistId,
      type,
      itemKey: String(item.stream_id ?? item.url),
      title_sort: String(item.name).trim().toLocaleLowerCase(),
    });
    const films = Array.from({ length: 5_300 }, (_, i) => ({ stream_id: i, name: `Film ${String(5_299 - i).padStart(4, "0")}`, category_id: String(i % 4) }));
    const channels = [{ url: "http://tv/b", name: "Bravo", category_id: 7 }, { url: "http://tv/a", name: " alpha", category_id: 7 }];
    const old = await openAt(5, (db) => {
      for (const store of ["files", "categories", "counts"]) db.createObjectStore(store, { keyPath: ["playlistId", "type"] });
      db.createObjectStore("meta", { keyPath: "id" });
      db.createObjectStore("epg", { keyPath: "playlistId" });
      const streams = db.createObjectStore("streams", { keyPath: ["playlistId", "type", "itemKey"] });
      streams.createIndex("by_playlist_type_title", ["playlistId", "type", "title_sort"]);
      streams.createIndex("by_category_title", ["playlistId", "type", "category_id", "title_sort"]);
    });
    const writing = old.transaction(["streams", "counts"], "readwrite");
    for (const item of films) writing.objectStore("streams").put(entry("p", "vod", item));
    for (const item of channels) writing.objectStore("streams").put(entry("q", "live", item));
    writing.objectStore("counts").put({ playlistId: "p", type: "vod", count: 5_300, category_counts: { "0": 1_325, "1": 1_325, "2": 1_325, "3": 1_325 } });
    await new Promise((resolve) => (writing.oncomplete = resolve));
    old.close();

    const page = await getStreamPage("p", "vod", { offset: 5_290, limit: 20 });
    expect(page).toEqual({ streams: films.slice(0, 10).reverse(), total: 5_300, hasMore: false });
    expect(await getStreamPage("p", "vod", { categoryId: "1", offset: 1_000, limit: 2 })).toEqual({
      streams: films.filter((item) => item.category_id === "1").reverse().slice(1_000, 1_002),
      total: 1_325,
      hasMore: true,
    });
    expect((await getCachedStreams("p", "vod")).length).toBe(5_300);
    expect(await getCachedStreams("q", "live", 7)).toEqual([channels[1], channels[0]]);
    const upgraded = await openAt(PROVIDER_DB_VERSION);
    expect(upgraded.objectStoreNames.contains("streams")).toBe(false);
    upgraded.close();
  });

  it("answers neutral values and logs when the database cannot be opened", async () => {
    (await openAt(PROVIDER_DB_VERSION + 1)).close();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await writeCachedMeta("p", playlist("p", "u"));
    expect(await readCachedMeta("p")).toBeNull();
    expect(await getCategories("p", "vod")).toEqual([]);
    expect(await getCachedStreams("p", "vod")).toEqual([]);
    expect(await readAllCachedMetas("u")).toEqual([]);
    await clearProviderCache();
    const logged = error.mock.calls.map((call) => call[0]);
    expect(logged).toEqual(
      expect.arrayContaining([
        "[provider-data] Failed to cache meta for p:",
        "[provider-data] Failed to get cached meta for p:",
        "[provider-data] Failed to get cached vod categories for p:",
        "[provider-data] Failed to get all cached metas:",
        "[provider-data] Failed to clear cache:",
      ]),
    );
    expect(warn).toHaveBeenCalledWith(
      "[provider-data] Failed to read vod stream index for p; falling back to legacy cache",
      expect.anything(),
    );
  });
});
