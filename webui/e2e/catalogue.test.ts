import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { gzipSync } from "node:zlib";
import type { Page } from "playwright-core";
import type { writeCachedFile } from "../sources/catalogueCache.ts";
import type { downloadGuide } from "../sources/guide.ts";
import type { buildStreamIndexInWorker } from "../sources/indexWorkerClient.ts";
import type { getStreamPage } from "../sources/streamIndex.ts";
import { collectViolations, launchChromium, type Chromium } from "./chromium.ts";
import { startStaticServer, type StaticServer } from "./staticServer.ts";

interface CatalogueApi {
  buildStreamIndexInWorker: typeof buildStreamIndexInWorker;
  getStreamPage: typeof getStreamPage;
  downloadGuide: typeof downloadGuide;
  writeCachedFile: typeof writeCachedFile;
}

let pages: StaticServer;
let browser: Chromium;
let page: Page;

beforeAll(async () => {
  pages = await startStaticServer(inject("distDir"));
  browser = await launchChromium();
  page = await browser.context.newPage();
  await page.addInitScript(collectViolations);
  // Every worker the page starts is noted, so the tests can tell what ran off the page.
  await page.addInitScript(() => {
    const started: string[] = [];
    const RealWorker = window.Worker;
    window.Worker = class extends RealWorker {
      constructor(url: string | URL, options?: WorkerOptions) {
        super(url, options);
        started.push(String(url));
      }
    };
    Object.assign(window, { startedWorkers: started });
  });
  await page.goto(`${pages.url}/e2e/catalogue/index.html`);
  await page.waitForFunction(() => "catalogue" in window);
});
afterAll(async () => {
  await browser?.close();
  await pages?.close();
});

const startedWorkers = () => page.evaluate(() => (window as unknown as { startedWorkers: string[] }).startedWorkers.splice(0));
const violations = () => page.evaluate(() => (window as unknown as { __violations?: unknown[] }).__violations ?? []);

describe("catalogue in Chromium", () => {
  it("carries a store of one record per item, as older versions wrote it, over into blocks", async () => {
    const carried = await page.evaluate(async () => {
      const { catalogue } = window as unknown as { catalogue: CatalogueApi };
      const settled = (request: IDBRequest | IDBOpenDBRequest) =>
        new Promise((resolve, reject) => {
          request.onsuccess = () => resolve(request.result);
          request.onerror = () => reject(request.error);
        });
      await settled(indexedDB.deleteDatabase("provider-data"));
      const opening = indexedDB.open("provider-data", 5);
      opening.onupgradeneeded = () => {
        const db = opening.result;
        for (const store of ["files", "categories", "counts"]) db.createObjectStore(store, { keyPath: ["playlistId", "type"] });
        db.createObjectStore("meta", { keyPath: "id" });
        db.createObjectStore("epg", { keyPath: "playlistId" });
        const streams = db.createObjectStore("streams", { keyPath: ["playlistId", "type", "itemKey"] });
        streams.createIndex("by_playlist_type_title", ["playlistId", "type", "title_sort"]);
        streams.createIndex("by_category_title", ["playlistId", "type", "category_id", "title_sort"]);
      };
      const old = (await settled(opening)) as IDBDatabase;
      const writing = old.transaction(["streams", "counts"], "readwrite");
      for (let i = 0; i < 6_000; i++) {
        const name = `Film ${String(5_999 - i).padStart(4, "0")}`;
        writing.objectStore("streams").put({ stream_id: i, name, category_id: String(i % 3), playlistId: "old", type: "vod", itemKey: String(i), title_sort: name.toLowerCase() });
      }
      writing.objectStore("counts").put({ playlistId: "old", type: "vod", count: 6_000, category_counts: { "0": 2_000, "1": 2_000, "2": 2_000 } });
      await new Promise((resolve) => (writing.oncomplete = resolve));
      old.close();

      const deep = await catalogue.getStreamPage("old", "vod", { offset: 5_998, limit: 5 });
      const category = await catalogue.getStreamPage("old", "vod", { categoryId: "1", offset: 1_999, limit: 5 });
      const now = (await settled(indexedDB.open("provider-data"))) as IDBDatabase;
      const stores = [...now.objectStoreNames];
      now.close();
      return { deep, category, stores };
    });
    expect(carried.deep).toEqual({
      streams: [
        { stream_id: 1, name: "Film 5998", category_id: "1" },
        { stream_id: 0, name: "Film 5999", category_id: "0" },
      ],
      total: 6_000,
      hasMore: false,
    });
    expect(carried.category).toEqual({ streams: [{ stream_id: 1, name: "Film 5998", category_id: "1" }], total: 2_000, hasMore: false });
    expect(carried.stores).not.toContain("streams");
    expect(await violations()).toEqual([]);
  });

  it("reads a big gzipped ISO-8859-1 guide in the built XMLTV worker, under the page policy", async () => {
    const now = Math.floor(Date.now() / 1000);
    const at = (seconds: number) => new Date(seconds * 1000).toISOString().replace(/[-:T]/g, "").slice(0, 14) + " +0000";
    const parts = ['<?xml version="1.0" encoding="ISO-8859-1"?><tv>'];
    for (let channel = 0; channel < 100; channel++) {
      for (let slot = -48; slot < 336; slot++) {
        const start = now + slot * 1800;
        parts.push(`<programme start="${at(start)}" stop="${at(start + 1800)}" channel="c${channel}"><title>\u00a3 &amp; ${slot}</title></programme>\n`);
      }
    }
    parts.push("</tv>");
    const text = parts.join("");
    expect(text.length).toBeGreaterThan(4_000_000);
    const body = gzipSync(Buffer.from(text, "latin1"));
    await page.route("**/guide.xml.gz", (route) => route.fulfill({ body, contentType: "application/octet-stream" }));
    const answer = await page.evaluate(async (url) => {
      const { catalogue } = window as unknown as { catalogue: CatalogueApi };
      const programs = await catalogue.downloadGuide(url);
      return { count: programs.length, first: programs[0]?.title };
    }, `${pages.url}/guide.xml.gz`);
    // The slot running now and the 48 of the next day, of every channel.
    expect(answer.count).toBe(100 * 49);
    expect(answer.first).toBe("\u00a3 & 0");
    expect(await startedWorkers()).toEqual([expect.stringMatching(/\/assets\/xmltv-worker-[\w-]+\.js$/)]);
    expect(await violations()).toEqual([]);
  });

  it("builds the stream index of an older cache in the built index worker and reads pages from it", async () => {
    const page1 = await page.evaluate(async () => {
      const { catalogue } = window as unknown as { catalogue: CatalogueApi };
      const streams = Array.from({ length: 1200 }, (_, i) => ({ stream_id: i, name: `Film ${String(1199 - i).padStart(4, "0")}`, category_id: String(i % 3) }));
      await catalogue.writeCachedFile("p", "vod", { version: "0", fetched_at: "", categories: [], streams });
      const built = await catalogue.buildStreamIndexInWorker("p", "vod");
      const first = await catalogue.getStreamPage("p", "vod", { limit: 2 });
      const category = await catalogue.getStreamPage("p", "vod", { categoryId: "1", offset: 399, limit: 5 });
      return { built, first, category };
    });
    expect(page1.built).toBe(1200);
    expect(page1.first).toEqual({
      streams: [
        { stream_id: 1199, name: "Film 0000", category_id: "2" },
        { stream_id: 1198, name: "Film 0001", category_id: "1" },
      ],
      total: 1200,
      hasMore: true,
    });
    expect(page1.category).toMatchObject({ streams: [{ stream_id: 1, name: "Film 1198" }], total: 400, hasMore: false });
    expect(await startedWorkers()).toEqual([expect.stringMatching(/\/assets\/provider-data-index-worker-[\w-]+\.js$/)]);
    expect(await violations()).toEqual([]);
  });
});
