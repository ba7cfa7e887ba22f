import { IDBFactory } from "fake-indexeddb";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { FakeWorker, registerWorkerScript } from "../test/fakeWorker.ts";
import { writeCachedFile, writeCachedMeta, type Playlist } from "./catalogueCache.ts";
import { answerIndexWorkerRequest, type IndexWorkerRequest } from "./indexWorkerTasks.ts";
import { buildStreamIndexInWorker } from "./indexWorkerClient.ts";
import { PROVIDER_DB_NAME, PROVIDER_DB_VERSION } from "./providerDb.ts";
import {
  getCachedStreams,
  getCategoryCounts,
  getStreamCount,
  getStreamPage,
  writeCategoryStreamIndex,
  writeStreamIndex,
} from "./streamIndex.ts";

const film = (id: number, name: string, category_id: unknown = "1") => ({ stream_id: id, name, category_id, rating: "" });
const names = (page: { streams: Record<string, unknown>[] }) => page.streams.map((item) => item.name);
const file = (streams: Record<string, unknown>[], categories: Record<string, unknown>[] = []) => ({
  version: "00000000",
  fetched_at: "2024-01-01T00:00:00.000Z",
  categories,
  streams,
});

function withoutWorkers() {
  vi.stubGlobal("Worker", undefined);
}

beforeEach(() => {
  vi.unstubAllGlobals();
  globalThis.indexedDB = new IDBFactory();
  registerWorkerScript("provider-data-index-worker", (message, reply) => {
    void answerIndexWorkerRequest(message as IndexWorkerRequest).then(reply);
  });
});

describe("pages of the stream index", () => {
  const films = Array.from({ length: 150 }, (_, i) => film(i, `Film ${String(i).padStart(3, "0")}`));

  it("reads pages in title order with the clamped offset and limit", async () => {
    await writeStreamIndex("p", "vod", [...films].reverse());
    const first = await getStreamPage("p", "vod");
    expect(first).toMatchObject({ total: 150, hasMore: true });
    expect(first.streams).toHaveLength(100);
    expect(first.streams[0]).toEqual(film(0, "Film 000"));
    expect(names(await getStreamPage("p", "vod", { offset: -5, limit: 0 }))).toEqual(["Film 000"]);
    expect(await getStreamPage("p", "vod", { offset: 148, limit: 2 })).toMatchObject({ hasMore: false, total: 150 });
    expect(await getStreamPage("p", "vod", { offset: 147, limit: 2 })).toMatchObject({ hasMore: true });
  });

  it("pages through entries of one title, as of a category, without losing or repeating one", async () => {
    const same = Array.from({ length: 7 }, (_, i) => ({ ...film(i, i === 6 ? "Zed" : "Same"), category_id: "c" }));
    await writeStreamIndex("p", "vod", same);
    for (const categoryId of [undefined, "c"]) {
      const pages = await Promise.all([0, 2, 4, 6].map((offset) => getStreamPage("p", "vod", { categoryId, offset, limit: 2 })));
      expect(pages.flatMap((page) => page.streams.map((item) => item.stream_id))).toEqual([0, 1, 2, 3, 4, 5, 6]);
    }
  });

  it("orders equal titles by key and compares titles trimmed and lower-cased", async () => {
    await writeStreamIndex("p", "live", [
      { stream_id: "b", name: "Zed" },
      { stream_id: "a", name: " zed " },
      { stream_id: "c", name: "Alpha" },
      { url: "http://x/1", name: "alpha" },
    ]);
    const page = await getStreamPage("p", "live");
    expect(page.streams.map((item) => item.stream_id ?? item.url)).toEqual(["c", "http://x/1", "a", "b"]);
  });

  it("counts every item given, even two under one key, and keeps one entry per key", async () => {
    await writeStreamIndex("p", "vod", [film(1, "A", "1"), film(1, "A again", "2"), film(2, "B", 0), film(3, "C", "")]);
    expect(await getStreamCount("p", "vod")).toBe(4);
    expect(await getCategoryCounts("p", "vod")).toEqual({ "1": 1, "2": 1 });
    expect(names(await getStreamPage("p", "vod"))).toEqual(["A again", "B", "C"]);
    await writeStreamIndex("p", "vod", [film(3, "C")]);
    expect(await getCachedStreams("p", "vod")).toEqual([film(3, "C")]);
  });

  it("reads a category's page and replaces one category, matching ids as stored", async () => {
    await writeStreamIndex("p", "vod", [film(1, "B", "12"), film(2, "A", "12"), film(3, "C", "4")]);
    expect(await getStreamPage("p", "vod", { categoryId: "12" })).toEqual({
      streams: [film(2, "A", "12"), film(1, "B", "12")],
      total: 2,
      hasMore: false,
    });
    // Film 1 moves to the number category 12; the text category "12" keeps film 2.
    await writeCategoryStreamIndex("p", "vod", 12, [film(3, "C", 12), film(1, "B", 12)]);
    expect(names(await getStreamPage("p", "vod", { categoryId: "12" }))).toEqual(["A"]);
    expect(names(await getStreamPage("p", "vod", { categoryId: 12 }))).toEqual(["B", "C"]);
    expect(names(await getStreamPage("p", "vod", { categoryId: "4" }))).toEqual([]);

    await writeCategoryStreamIndex("p", "vod", "7", [film(9, "Z", "7")]);
    expect(await getCategoryCounts("p", "vod")).toEqual({ "12": 2, "4": 1, "7": 1 });
    expect(await getStreamCount("p", "vod")).toBe(4);
  });

  it("answers a null total for a category the counts record lacks", async () => {
    await writeCategoryStreamIndex("p", "vod", "5", [film(1, "A", "5")]);
    await writeStreamIndex("p", "series", []);
    const db = await new Promise<IDBDatabase>((resolve) => {
      const open = indexedDB.open(PROVIDER_DB_NAME, PROVIDER_DB_VERSION);
      open.onsuccess = () => resolve(open.result);
    });
    await new Promise((resolve) => {
      const tx = db.transaction("counts", "readwrite");
      tx.objectStore("counts").put({ playlistId: "p", type: "vod", count: 1, category_counts: {} });
      tx.oncomplete = resolve;
    });
    db.close();
    expect(await getStreamPage("p", "vod", { categoryId: "5" })).toMatchObject({ total: null, hasMore: false });
  });
});

describe("pages across blocks", () => {
  // Names out of key order, a few shared, in three categories of which one is a number.
  const many = Array.from({ length: 2_345 }, (_, i) => film(i, `Title ${String((i * 7919) % 2_000).padStart(4, "0")}`, [`a`, `b`, 3][i % 3]));
  const inOrder = (items: typeof many) =>
    [...items].sort((x, y) => (x.name < y.name ? -1 : x.name > y.name ? 1 : String(x.stream_id) < String(y.stream_id) ? -1 : 1));

  it("answers every page, at any offset, as the whole catalogue in order would", async () => {
    await writeStreamIndex("p", "vod", many);
    for (const [categoryId, expected] of [
      [undefined, inOrder(many)],
      ["a", inOrder(many.filter((item) => item.category_id === "a"))],
      [3, inOrder(many.filter((item) => item.category_id === 3))],
    ] as const) {
      for (const [offset, limit] of [[0, 100], [950, 100], [999, 2], [1_000, 60], [1_990, 1_020], [expected.length - 5, 100]] as const) {
        const page = await getStreamPage("p", "vod", { categoryId, offset, limit });
        expect(page.streams).toEqual(expected.slice(offset, offset + limit));
        expect(page.hasMore).toBe(offset + limit < expected.length);
      }
    }
    expect(await getCachedStreams("p", "vod")).toEqual(inOrder(many));
    expect(await getCachedStreams("p", "vod", "b")).toEqual(inOrder(many.filter((item) => item.category_id === "b")));
  });

  it("writes one category again without touching the others' order, past block ends", async () => {
    await writeStreamIndex("p", "vod", many);
    // Two films of "a" move into the number category 3, and "b" loses none.
    const arriving = [film(0, "Zz moved", 3), film(3, "Aa moved", 3), film(9_999, "Middle new", 3)];
    await writeCategoryStreamIndex("p", "vod", 3, arriving);
    const after = [...many.filter((item) => item.category_id !== 3 && item.stream_id !== 0 && item.stream_id !== 3), ...arriving];
    expect(await getCachedStreams("p", "vod")).toEqual(inOrder(after));
    expect(await getCachedStreams("p", "vod", 3)).toEqual(inOrder(arriving));
    expect(await getCachedStreams("p", "vod", "a")).toEqual(inOrder(after.filter((item) => item.category_id === "a")));
    expect((await getStreamPage("p", "vod", { categoryId: "a", offset: 700, limit: 100 })).hasMore).toBe(false);
  });
});

describe("older caches without a stream index", () => {
  const stored = [film(1, "Zulu", "a"), film(2, "alpha", "b"), film(3, "Mike", "a"), film(4, "Bravo", "a")];

  it("answers the file's page through the worker, past the end too", async () => {
    await writeCachedFile("p", "vod", file(stored));
    expect(names(await getStreamPage("p", "vod", { limit: 3 }))).toEqual(["alpha", "Bravo", "Mike"]);
    expect(await getStreamPage("p", "vod", { offset: 10 })).toEqual({ streams: [], total: 4, hasMore: false });
    expect(await getStreamPage("p", "vod", { categoryId: "a", offset: 1, limit: 1 })).toEqual({
      streams: [film(3, "Mike", "a")],
      total: 3,
      hasMore: true,
    });
    expect(FakeWorker.instances.every((worker) => worker.terminated)).toBe(true);
  });

  it("builds the index from the file once for calls made together", async () => {
    await writeCachedFile("p", "vod", file(stored, [{ category_id: "a", category_name: "A" }]));
    const [one, two] = await Promise.all([buildStreamIndexInWorker("p", "vod"), buildStreamIndexInWorker("p", "vod")]);
    expect([one, two]).toEqual([4, 4]);
    expect(FakeWorker.instances).toHaveLength(1);
    expect(names(await getStreamPage("p", "vod", { categoryId: "a" }))).toEqual(["Bravo", "Mike", "Zulu"]);
    expect(await getStreamCount("p", "vod")).toBe(4);
    // The worker's counts carry no per-category counts: they are counted from the index once.
    expect(await getCategoryCounts("p", "vod")).toEqual({ a: 3, b: 1 });
    expect(await buildStreamIndexInWorker("p", "live")).toBe(0);
  });

  it("fails a build with the worker's text", async () => {
    registerWorkerScript("provider-data-index-worker", (_message, reply) => reply({ ok: false }));
    await expect(buildStreamIndexInWorker("p", "vod")).rejects.toThrow("Failed to build stream index");
  });

  it("without workers reads the file's items in stored order, and no category page", async () => {
    withoutWorkers();
    await writeCachedFile("p", "vod", file(stored));
    expect(await getStreamPage("p", "vod", { offset: 1, limit: 2 })).toEqual({
      streams: [film(2, "alpha", "b"), film(3, "Mike", "a")],
      total: 4,
      hasMore: true,
    });
    expect(await getStreamPage("p", "vod", { categoryId: "a" })).toEqual({ streams: [], total: 0, hasMore: false });
    expect(await getCachedStreams("p", "vod", "a")).toEqual([stored[0], stored[2], stored[3]]);
    expect(await getCachedStreams("p", "live")).toEqual([]);
  });

  it("takes counts from the meta record when no counts record exists", async () => {
    const meta: Playlist = { id: "p", name: "P", url: "u", type: "xstream", enabled: true, vod_count: 9, live_count: null };
    await writeCachedMeta("p", meta);
    expect(await getStreamCount("p", "vod")).toBe(9);
    expect(await getStreamCount("p", "live")).toBeNull();
  });
});
