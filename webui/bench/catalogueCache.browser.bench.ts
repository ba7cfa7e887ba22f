// The catalogue cache at catalogue scale, in Chromium: a 117,000-entry M3U playlist parsed on the
// page and in its worker, the 117,000-channel catalogue written to IndexedDB, pages of it read,
// and a guide of 245,000 programmes stored and read back, each with the longest task the page ran
// meanwhile (Chromium's own long-task entries), beside the goals.
// Run with: npx vitest run --config bench/vitest.browser.config.ts
import { afterAll, beforeAll, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium, type Chromium } from "../e2e/chromium.ts";
import { startStaticServer, type StaticServer } from "../e2e/staticServer.ts";

const CHANNELS = 117_000;
const PROGRAMMES = 245_000;

let pages: StaticServer;
let browser: Chromium;
let page: Page;

beforeAll(async () => {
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

it("writes and reads a catalogue of 117k channels and a guide of 245k programmes", async () => {
  const figures = await page.evaluate(
    async ({ channels, programmes }) => {
      const api = (window as unknown as { catalogue: Record<string, (...args: unknown[]) => Promise<unknown>> }).catalogue as Record<"writeStreamIndex" | "getStreamPage" | "writeCachedEpg" | "readCachedEpg" | "parseM3u" | "parseM3uOffThread", (...args: unknown[]) => Promise<unknown>>;
      let longest = 0;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) longest = Math.max(longest, entry.duration);
      }).observe({ type: "longtask", buffered: false });
      const settle = () => new Promise((resolve) => setTimeout(resolve, 50));
      const timed = async (work: () => Promise<unknown>) => {
        await settle();
        longest = 0;
        const began = performance.now();
        await work();
        const took = performance.now() - began;
        await settle();
        return { took, longest };
      };
      const items = Array.from({ length: channels }, (_, i) => ({
        num: i + 1,
        name: `Channel ${String(i).padStart(6, "0")} HD`,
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
      const playlist = ["#EXTM3U"];
      for (const item of items) {
        playlist.push(`#EXTINF:-1 tvg-id="${item.epg_channel_id}" tvg-logo="${item.stream_icon}" group-title="${item.category_id}",${item.name}`, item.url);
      }
      const text = playlist.join("\n");
      return {
        parseOnPage: await timed(() => api.parseM3u(text)),
        parseInWorker: await timed(() => api.parseM3uOffThread(text)),
        write: await timed(() => api.writeStreamIndex("bench", "live", items)),
        firstPage: await timed(() => api.getStreamPage("bench", "live", { offset: 0, limit: 100 })),
        middlePage: await timed(() => api.getStreamPage("bench", "live", { offset: 60_000, limit: 100 })),
        categoryPage: await timed(() => api.getStreamPage("bench", "live", { categoryId: "Group 7", offset: 0, limit: 100 })),
        guideWrite: await timed(() => api.writeCachedEpg("bench", guide)),
        guideRead: await timed(() => api.readCachedEpg("bench")),
      };
    },
    { channels: CHANNELS, programmes: PROGRAMMES },
  );
  const ms = (value: number) => `${value.toFixed(0).padStart(7)} ms`;
  const rows: [string, keyof typeof figures, string][] = [
    [`parse ${CHANNELS} M3U entries on the page`, "parseOnPage", "-"],
    [`parse ${CHANNELS} M3U entries in a worker`, "parseInWorker", "-"],
    [`write ${CHANNELS} channels`, "write", "<5000 ms"],
    ["read the first page (100)", "firstPage", "<50 ms"],
    ["read a middle page (100)", "middlePage", "<50 ms"],
    ["read a category's page (100)", "categoryPage", "<50 ms"],
    [`write a guide of ${PROGRAMMES}`, "guideWrite", "-"],
    [`read the stored guide of ${PROGRAMMES}`, "guideRead", "-"],
  ];
  console.log("catalogue cache in Chromium                   took        goal       longest task (goal <100 ms)");
  for (const [label, key, goal] of rows) {
    console.log(`${label.padEnd(40)} ${ms(figures[key].took)}   ${goal.padStart(9)}   ${ms(figures[key].longest)}`);
  }
});
