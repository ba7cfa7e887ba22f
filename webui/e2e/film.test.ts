import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { collectViolations, launchChromium, type Chromium } from "./chromium.ts";
import { startHlsMedia, type HlsMedia } from "./hlsMedia.ts";
import { startStaticServer, type StaticServer } from "./staticServer.ts";

let media: HlsMedia;
let pages: StaticServer;
let browser: Chromium;
let page: Page;

beforeAll(async () => {
  media = await startHlsMedia("film", 8);
  pages = await startStaticServer(inject("distDir"));
  browser = await launchChromium();
  page = await browser.context.newPage();
  await page.addInitScript(collectViolations);
});
afterAll(async () => {
  await browser?.close();
  await pages?.close();
  await media?.close();
});

describe("the film player in Chromium", () => {
  it("plays an HLS film through hls.js from its stored position and reports how far it got", async () => {
    await page.goto(`${pages.url}/e2e/film/index.html?src=${encodeURIComponent(media.url)}&resume=3`);
    await page.getByRole("button", { name: "Play film" }).click();
    const video = page.locator("[data-testid=film-player] video");
    await page.waitForFunction(() => (document.querySelector("[data-testid=film-player] video") as HTMLVideoElement | null)?.currentTime! > 3.5);
    // hls.js feeds the element through media source extensions, not by the playlist's address.
    expect(await video.evaluate((v: HTMLVideoElement) => v.src)).toMatch(/^blob:/);
    await page.getByRole("status", { name: "Preparing playback status" }).waitFor({ state: "detached" });
    await page.waitForFunction(() => (window as unknown as { filmProgress: { position: number }[] }).filmProgress.some((p) => p.position > 3.5));
    const reports = await page.evaluate(() => (window as unknown as { filmProgress: { position: number; duration?: number }[] }).filmProgress);
    // Nothing from before the resume seek: it would have put the stored position back to the start.
    expect(reports.every((p) => p.position >= 3)).toBe(true);
    expect(reports.at(-1)?.duration).toBeCloseTo(8, 0);
    expect(await page.evaluate(() => (window as unknown as { __violations?: unknown[] }).__violations ?? [])).toEqual([]);
  });
});
