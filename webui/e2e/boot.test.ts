import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { collectViolations, launchChromium, type Chromium } from "./chromium.ts";
import { startStaticServer, type StaticServer } from "./staticServer.ts";

let server: StaticServer;
let browser: Chromium;

beforeAll(async () => {
  server = await startStaticServer(inject("distDir"));
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

describe("boot page in Chromium", () => {
  it("carries no inline script and keeps the style nonce placeholder for the shell", async () => {
    const html = await readFile(join(inject("distDir"), "index.html"), "utf8");
    expect(html).not.toMatch(/<script(?![^>]*\bsrc=)[^>]*>/);
    expect(html).toContain('<style nonce="__ORVANE_STYLE_NONCE__">');
    expect(html).not.toContain("__ORVANE_SCRIPT_NONCE__");
  });

  it("shows the splash with logo, name and version before any script runs", async () => {
    const page = await browser.context.browser()!.newContext({ javaScriptEnabled: false }).then((c) => c.newPage());
    try {
      await page.goto(server.url);
      const splash = page.locator("#boot-splash");
      await expect.poll(() => page.locator("#boot-logo").evaluate((img: HTMLImageElement) => img.naturalWidth)).toBeGreaterThan(0);
      expect(await splash.evaluate((e) => getComputedStyle(e).position)).toBe("fixed");
      expect(await page.locator(".boot-title").textContent()).toBe("Orvane TV");
      expect(await page.locator(".boot-version").textContent()).toBe("Version 0.18.1");
      expect(await page.locator(".boot-loading").textContent()).toBe("Loading...");
      expect(await page.title()).toBe("Orvane TV");
    } finally {
      await page.context().close();
    }
  });

  it("removes the splash once the logo has loaded, under the page policy, with the theme in place", async () => {
    const page = await browser.context.newPage();
    await page.addInitScript(collectViolations);
    const response = await page.goto(server.url);
    const policy = response!.headers()["content-security-policy"] ?? "";
    const nonce = /style-src 'self' 'nonce-(\d+)'/.exec(policy)?.[1];
    expect(nonce).toBeDefined();
    expect(await page.locator("style").first().evaluate((e) => (e as HTMLStyleElement).nonce)).toBe(nonce);

    await page.locator("#boot-splash").waitFor({ state: "detached" });
    await expect.poll(() => page.getByText("Version 0.18.1").isVisible()).toBe(true);
    expect(await page.locator("script:not([src])").count()).toBe(0);
    const theme = await page.evaluate(() => {
      const root = getComputedStyle(document.documentElement);
      return [root.getPropertyValue("--background").trim(), root.getPropertyValue("--focus-ring").trim()];
    });
    expect(theme).toEqual(["#030711", "#0080ff"]);
    expect(await page.evaluate(() => (window as unknown as { __violations: string[] }).__violations)).toEqual([]);
    await page.close();
  });

  it("refuses an inline script on the served page", async () => {
    const page = await browser.context.newPage();
    await page.addInitScript(collectViolations);
    await page.goto(server.url);
    await page.evaluate(() => {
      const script = document.createElement("script");
      script.textContent = "window.__ran = true";
      document.head.append(script);
    });
    expect(await page.evaluate(() => (window as unknown as { __ran?: boolean }).__ran)).toBeUndefined();
    expect(await page.evaluate(() => (window as unknown as { __violations: string[] }).__violations)).toEqual([
      "script-src-elem inline",
    ]);
    await page.close();
  });
});
