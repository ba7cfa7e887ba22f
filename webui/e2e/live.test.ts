import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import type { getPooledVideo, startWebLivePlayback } from "../media/webPlayback.ts";
import { collectViolations, launchChromium, type Chromium } from "./chromium.ts";
import { startHlsMedia, type HlsMedia } from "./hlsMedia.ts";
import { startStaticServer, type StaticServer } from "./staticServer.ts";

interface LiveApi {
  getPooledVideo: typeof getPooledVideo;
  startWebLivePlayback: typeof startWebLivePlayback;
}

let media: HlsMedia;
let pages: StaticServer;
let browser: Chromium;
let page: Page;

beforeAll(async () => {
  media = await startHlsMedia("live", 4);
  pages = await startStaticServer(inject("distDir"));
  browser = await launchChromium();
  page = await browser.context.newPage();
  await page.addInitScript(collectViolations);
  await page.goto(`${pages.url}/e2e/live/index.html`);
  await page.waitForFunction(() => "live" in window);
});
afterAll(async () => {
  await browser?.close();
  await pages?.close();
  await media?.close();
});

describe("live web playback in Chromium", () => {
  it("plays an HLS channel through hls.js in the pooled element and reports its picture", async () => {
    const answer = await page.evaluate(async (url) => {
      const { live } = window as unknown as { live: LiveApi };
      const { video } = live.getPooledVideo();
      // Headless Chromium starts sound-carrying media only muted without a user gesture.
      video.muted = true;
      const stats: unknown[] = [];
      const errors: unknown[] = [];
      const ready = new Promise<void>((resolve) => {
        live.startWebLivePlayback({
          container: document.getElementById("player")!,
          playlist: { id: "p1", type: "m3u", url: "http://127.0.0.1/" },
          channel: { id: "stream_1", url },
          preference: "hlsjs",
          fullscreen: false,
          onStats: (s) => stats.push(s),
          onLoading: () => {},
          onError: (e) => e && errors.push(e),
          onReady: resolve,
          onPreferenceSwitch: () => {},
        });
      });
      await ready;
      await new Promise<void>((resolve) => {
        const check = () => (video.currentTime > 0.3 ? resolve() : setTimeout(check, 50));
        check();
      });
      return { stats, errors, width: video.videoWidth, engineHls: Boolean(live.getPooledVideo().hls), parent: video.parentElement?.id };
    }, media.url);
    expect(answer.errors).toEqual([]);
    expect(answer.engineHls).toBe(true);
    expect(answer.parent).toBe("player");
    expect(answer.width).toBe(320);
    expect(answer.stats).toContainEqual(expect.objectContaining({ resolution: "320×180" }));
    expect(await page.evaluate(() => (window as unknown as { __violations?: unknown[] }).__violations ?? [])).toEqual([]);
  });
});
