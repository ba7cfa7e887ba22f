import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { startTestServer, type TestServer } from "../test/httpServer.ts";
import { collectViolations, launchChromium, type Chromium } from "./chromium.ts";
import { startStaticServer, type StaticServer } from "./staticServer.ts";

interface SourcesApi {
  fetchText(url: string): Promise<string>;
  parseJsonOffThread(text: string): Promise<unknown>;
}

let pages: StaticServer;
let media: TestServer;
let browser: Chromium;
let page: Page;

beforeAll(async () => {
  pages = await startStaticServer(inject("distDir"));
  media = await startTestServer((request, response) => {
    response.writeHead(request.url === "/missing" ? 404 : 200, { "Access-Control-Allow-Origin": "*" }).end("hello");
  });
  browser = await launchChromium();
  page = await browser.context.newPage();
  await page.addInitScript(collectViolations);
  await page.goto(`${pages.url}/e2e/sources/index.html`);
  await page.waitForFunction(() => "sources" in window);
});
afterAll(async () => {
  await browser?.close();
  await pages?.close();
  await media?.close();
});

describe("source request layer in Chromium", () => {
  it("parses a large JSON text in the built worker, under the page policy", async () => {
    const parsed = await page.evaluate(async () => {
      const started: string[] = [];
      const RealWorker = window.Worker;
      window.Worker = class extends RealWorker {
        constructor(url: string | URL, options?: WorkerOptions) {
          super(url, options);
          started.push(String(url));
        }
      };
      const text = JSON.stringify({ items: Array.from({ length: 20_000 }, (_, i) => ({ id: i })) });
      const { sources } = window as unknown as { sources: SourcesApi };
      const value = (await sources.parseJsonOffThread(text)) as { items: unknown[] };
      window.Worker = RealWorker;
      return { count: value.items.length, started };
    });
    expect(parsed.count).toBe(20_000);
    expect(parsed.started).toEqual([expect.stringMatching(/\/assets\/json-parse-worker-[\w-]+\.js$/)]);
    expect(await page.evaluate(() => (window as unknown as { __violations?: unknown[] }).__violations ?? [])).toEqual([]);
  });

  it("fetches with the browser's own fetch outside the shell", async () => {
    const origin = media.origin;
    const fetchText = (url: string) => (window as unknown as { sources: SourcesApi }).sources.fetchText(url);
    expect(await page.evaluate(fetchText, `${origin}/x`)).toBe("hello");
    const failure = await page.evaluate(
      (url) => (window as unknown as { sources: SourcesApi }).sources.fetchText(url).catch((e: Error) => e.message),
      `${origin}/missing`,
    );
    expect(failure).toBe(`HTTP 404 fetching ${origin}/missing`);
  });
});
