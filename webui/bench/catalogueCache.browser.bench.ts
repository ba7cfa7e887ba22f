// The catalogue cache at catalogue scale, in Chromium: a 117,000-entry M3U playlist parsed on the
// page and in its worker, the 117,000-channel catalogue written to IndexedDB, pages of it read,
// and a guide of 245,000 programmes stored and read back, each with the longest task the page ran
// meanwhile (Chromium's own long-task entries), beside the goals. The catalogue is also written and
// paged as one record per item in a database of its own, the form earlier versions stored, for
// the ratio of the two.
// The same runs in WebKitGTK, its data on disk as the program keeps it, where it is installed.
// Run with: npx vitest run --config bench/vitest.browser.config.ts
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { afterAll, beforeAll, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type Chromium } from "../e2e/chromium.ts";
import { launchWebKitGtk, webKitGtkAvailable } from "../e2e/webkitGtk.ts";
import { startStaticServer, type StaticServer } from "../e2e/staticServer.ts";

const CHANNELS = 117_000;
const PROGRAMMES = 245_000;

let pages: StaticServer;
let browser: Chromium;
let page: Page;

/** The playlist the page parses and refreshes from: names in no particular order, 300 groups. */
function playlistText(channels: number): string {
  const lines = ["#EXTM3U"];
  for (let i = 0; i < channels; i++) {
    const name = `Channel ${String((i * 7919) % channels).padStart(6, "0")} HD`;
    lines.push(`#EXTINF:-1 tvg-id="ch${i}.example" tvg-logo="http://logos.example/${i}.png" group-title="Group ${i % 300}",${name}`);
    lines.push(`http://streams.example/live/${i}.ts`);
  }
  return lines.join("\n");
}

const PLAYLIST_PATH = "/bench/playlist.m3u";

beforeAll(async () => {
  // Into the benchmark's own build folder, which its set-up removes at the end.
  await mkdir(join(inject("distDir"), "bench"), { recursive: true });
  await writeFile(join(inject("distDir"), PLAYLIST_PATH), playlistText(CHANNELS));
  pages = await startStaticServer(inject("distDir"));
  browser = await launchChromium();
  page = await browser.context.newPage();
  await page.goto(`${pages.url}/e2e/catalogue/index.html`);
  await page.waitForFunction(() => "catalogue" in window);
});
afterAll(async () => {
  await browser?.close();
  await pages?.close();
});

// Runs in the page; its source is handed to the browser, so it names nothing outside itself.
const catalogueFigures = async ({ channels, programmes, playlistUrl }: { channels: number; programmes: number; playlistUrl: string }) => {
  const api = (window as unknown as { catalogue: Record<string, (...args: unknown[]) => Promise<unknown>> }).catalogue as Record<"writeStreamIndex" | "getStreamPage" | "getCachedStreams" | "fetchM3uLive" | "normalizeCatalogue" | "visitCachedStreams" | "writeCachedEpg" | "readCachedEpg" | "parseM3u" | "parseM3uOffThread", (...args: unknown[]) => Promise<unknown>>;
  // Where the engine keeps long-task entries (Chromium) they give the longest task; elsewhere
  // (WebKit) the longest gap between two turns of a timer that asks for every turn does, which
  // also counts the timer's own few milliseconds of clamping.
  let longest = 0;
  let watching = false;
  if (PerformanceObserver.supportedEntryTypes.includes("longtask")) {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) longest = Math.max(longest, entry.duration);
    }).observe({ type: "longtask", buffered: false });
  } else {
    let last = performance.now();
    const tick = () => {
      const now = performance.now();
      if (watching) longest = Math.max(longest, now - last);
      last = now;
      setTimeout(tick, 0);
    };
    setTimeout(tick, 0);
  }
  const settle = () => new Promise((resolve) => setTimeout(resolve, 50));
  const timed = async (work: () => Promise<unknown>) => {
    await settle();
    longest = 0;
    watching = true;
    const began = performance.now();
    await work();
    const took = performance.now() - began;
    await settle();
    watching = false;
    return { took, longest };
  };
  const items = Array.from({ length: channels }, (_, i) => ({
    num: i + 1,
    // Names in no particular order, as a provider's are.
    name: `Channel ${String((i * 7919) % channels).padStart(6, "0")} HD`,
    stream_type: "live",
    stream_id: `m3u-${i.toString(36)}`,
    stream_icon: `http://logos.example/${i}.png`,
    epg_channel_id: `ch${i}.example`,
    category_id: `Group ${i % 300}`,
    url: `http://streams.example/live/${i}.ts`,
  }));
  const now = Math.floor(Date.now() / 1000);
  const guide = Array.from({ length: programmes }, (_, i) => ({
    channel_id: `ch${i % 5000}.example`,
    start: now + Math.floor(i / 5000) * 1800,
    stop: now + (Math.floor(i / 5000) + 1) * 1800,
    title: `Programme ${i}`,
    description: "One line of description, as most guides carry.",
  }));
  const text = await (await fetch(playlistUrl)).text();

  // One record per item with a title index and a category index, put 500 per transaction.
  const request = <T>(r: IDBRequest<T>) =>
    new Promise<T>((resolve, reject) => {
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
  const committed = (t: IDBTransaction) =>
    new Promise<void>((resolve, reject) => {
      t.oncomplete = () => resolve();
      t.onerror = () => reject(t.error);
    });
  const perItem = indexedDB.open("bench-one-record-per-item", 1);
  perItem.onupgradeneeded = () => {
    const store = perItem.result.createObjectStore("streams", { keyPath: ["playlistId", "type", "itemKey"] });
    store.createIndex("by_title", ["playlistId", "type", "title_sort"]);
    store.createIndex("by_category", ["playlistId", "type", "category_id", "title_sort"]);
  };
  const perItemDb = await request(perItem);
  const writePerItem = async () => {
    for (let start = 0; start < items.length; start += 500) {
      const t = perItemDb.transaction("streams", "readwrite");
      for (const item of items.slice(start, start + 500)) {
        t.objectStore("streams").put({ ...item, playlistId: "bench", type: "live", itemKey: item.stream_id, title_sort: item.name.toLowerCase() });
      }
      await committed(t);
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  };
  const readAllPerItem = () =>
    new Promise<void>((resolve, reject) => {
      const range = IDBKeyRange.bound(["bench", "live", ""], ["bench", "live", "\uffff"]);
      const cursor = perItemDb.transaction("streams").objectStore("streams").index("by_title").openCursor(range);
      const found: unknown[] = [];
      cursor.onerror = () => reject(cursor.error);
      cursor.onsuccess = () => {
        if (!cursor.result) return resolve();
        found.push(cursor.result.value);
        cursor.result.continue();
      };
    });
  const pagePerItem = (offset: number) =>
    new Promise<void>((resolve, reject) => {
      const range = IDBKeyRange.bound(["bench", "live", ""], ["bench", "live", "\uffff"]);
      const cursor = perItemDb.transaction("streams").objectStore("streams").index("by_title").openCursor(range);
      let seen = 0;
      let skipped = offset === 0;
      cursor.onerror = () => reject(cursor.error);
      cursor.onsuccess = () => {
        const at = cursor.result;
        if (!at || seen === 100) return resolve();
        if (!skipped) {
          skipped = true;
          return at.advance(offset);
        }
        seen++;
        at.continue();
      };
    });
  return {
    parseOnPage: await timed(() => api.parseM3u(text)),
    parseInWorker: await timed(() => api.parseM3uOffThread(text)),
    write: await timed(() => api.writeStreamIndex("bench", "live", items)),
    rewrite: await timed(() => api.writeStreamIndex("bench", "live", items)),
    firstPage: await timed(() => api.getStreamPage("bench", "live", { offset: 0, limit: 100 })),
    middlePage: await timed(() => api.getStreamPage("bench", "live", { offset: 60_000, limit: 100 })),
    categoryPage: await timed(() => api.getStreamPage("bench", "live", { categoryId: "Group 7", offset: 0, limit: 100 })),
    readAll: await timed(() => api.getCachedStreams("bench", "live")),
    perItemWrite: await timed(writePerItem),
    perItemFirstPage: await timed(() => pagePerItem(0)),
    perItemMiddlePage: await timed(() => pagePerItem(60_000)),
    perItemReadAll: await timed(readAllPerItem),
    // What a refresh of the source does on the page: fetch and parse the playlist, normalise it,
    // read the stored channels for their old ids and store the new ones.
    refresh: await timed(async () => {
      const section = (await api.fetchM3uLive(playlistUrl)) as { categories: unknown[]; streams: unknown[] };
      const normalized = (await api.normalizeCatalogue("live", section.categories, section.streams)) as { streams: unknown[] };
      await api.visitCachedStreams("bench", "live", () => {});
      await api.writeStreamIndex("bench", "live", normalized.streams);
    }),
    guideWrite: await timed(() => api.writeCachedEpg("bench", guide)),
    guideRead: await timed(() => api.readCachedEpg("bench")),
  };
  };

type Figures = Awaited<ReturnType<typeof catalogueFigures>>;

function printFigures(engine: string, figures: Figures) {
  const ms = (value: number) => `${value.toFixed(0).padStart(7)} ms`;
  const rows: [string, keyof typeof figures, string][] = [
    [`parse ${CHANNELS} M3U entries on the page`, "parseOnPage", "-"],
    [`parse ${CHANNELS} M3U entries in a worker`, "parseInWorker", "-"],
    [`write ${CHANNELS} channels`, "write", "<5000 ms"],
    ["write them again over the stored ones", "rewrite", "<5000 ms"],
    ["read the first page (100)", "firstPage", "<50 ms"],
    ["read the page at 60,000 (100)", "middlePage", "<50 ms"],
    ["read a category's page (100)", "categoryPage", "<50 ms"],
    [`read all ${CHANNELS} (Search's first read)`, "readAll", "-"],
    [`refresh a source of ${CHANNELS} M3U entries`, "refresh", "-"],
    [`write a guide of ${PROGRAMMES}`, "guideWrite", "-"],
    [`read the stored guide of ${PROGRAMMES}`, "guideRead", "-"],
  ];
  console.log(`catalogue cache in ${engine.padEnd(31)} took        goal       longest task (goal <100 ms)`);
  for (const [label, key, goal] of rows) {
    console.log(`${label.padEnd(40)} ${ms(figures[key].took)}   ${goal.padStart(9)}   ${ms(figures[key].longest)}`);
  }
  console.log("\nblocks against one record per item        blocks    per item    blocks / per item");
  const sideBySide: [string, keyof typeof figures, keyof typeof figures][] = [
    [`write ${CHANNELS} channels`, "write", "perItemWrite"],
    ["read the first page (100)", "firstPage", "perItemFirstPage"],
    ["read the page at 60,000 (100)", "middlePage", "perItemMiddlePage"],
    [`read all ${CHANNELS}`, "readAll", "perItemReadAll"],
  ];
  for (const [label, blocks, perItem] of sideBySide) {
    const ratio = figures[blocks].took / figures[perItem].took;
    console.log(`${label.padEnd(40)} ${ms(figures[blocks].took)} ${ms(figures[perItem].took)}   ${ratio.toFixed(3).padStart(8)}x`);
  }
}

it("writes and reads a catalogue of 117k channels and a guide of 245k programmes in Chromium", async () => {
  printFigures("Chromium", await page.evaluate(catalogueFigures, { channels: CHANNELS, programmes: PROGRAMMES, playlistUrl: PLAYLIST_PATH }));
});

it.skipIf(!webKitGtkAvailable())("writes and reads the same in WebKitGTK, the program's web view", async () => {
  const webKit = await launchWebKitGtk(`${pages.url}/e2e/catalogue/index.html`);
  try {
    await webKit.run("async () => { while (!('catalogue' in window)) await new Promise((resolve) => setTimeout(resolve, 20)); }", null);
    printFigures("WebKitGTK", await webKit.run<Figures>(catalogueFigures.toString(), { channels: CHANNELS, programmes: PROGRAMMES, playlistUrl: PLAYLIST_PATH }));
  } finally {
    await webKit.close();
  }
});
