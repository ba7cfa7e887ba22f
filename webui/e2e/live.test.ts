import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import type { getPooledVideo, startWebLivePlayback } from "../media/webPlayback.ts";
import { collectViolations, launchChromium, type Chromium } from "./chromium.ts";
import { startStaticServer, type StaticServer } from "./staticServer.ts";

interface LiveApi {
  getPooledVideo: typeof getPooledVideo;
  startWebLivePlayback: typeof startWebLivePlayback;
}

let media: { dir: string; server: Server; url: string };
let pages: StaticServer;
let browser: Chromium;
let page: Page;

// A small HLS stream made for the test: four one-second H.264/AAC segments.
async function startMediaServer() {
  const dir = await mkdtemp(join(tmpdir(), "orvane-hls-"));
  await promisify(execFile)("ffmpeg", [
    ...["-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=25"],
    ...["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "4"],
    ...["-c:v", "libx264", "-profile:v", "baseline", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac", "-b:a", "64k"],
    ...["-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_playlist_type", "vod", join(dir, "live.m3u8")],
  ]);
  const server = createServer(async (request, response) => {
    const name = new URL(request.url ?? "/", "http://127.0.0.1").pathname.slice(1);
    if (!/^[a-z0-9]+\.(m3u8|ts)$/.test(name)) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(join(dir, name));
      response.writeHead(200, {
        "Content-Type": name.endsWith(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t",
        "Access-Control-Allow-Origin": "*",
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { dir, server, url: `http://127.0.0.1:${(server.address() as AddressInfo).port}` };
}

beforeAll(async () => {
  media = await startMediaServer();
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
  await new Promise((resolve) => media?.server.close(resolve));
  if (media) await rm(media.dir, { recursive: true, force: true });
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
    }, `${media.url}/live.m3u8`);
    expect(answer.errors).toEqual([]);
    expect(answer.engineHls).toBe(true);
    expect(answer.parent).toBe("player");
    expect(answer.width).toBe(320);
    expect(answer.stats).toContainEqual(expect.objectContaining({ resolution: "320×180" }));
    expect(await page.evaluate(() => (window as unknown as { __violations?: unknown[] }).__violations ?? [])).toEqual([]);
  });
});
