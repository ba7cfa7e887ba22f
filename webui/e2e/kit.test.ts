import { afterAll, beforeAll, beforeEach, describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { collectViolations, launchChromium, type Chromium } from "./chromium.ts";
import { startStaticServer, type StaticServer } from "./staticServer.ts";

let server: StaticServer;
let browser: Chromium;
let page: Page;

beforeAll(async () => {
  server = await startStaticServer(inject("distDir"));
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});
beforeEach(async () => {
  page = await browser.context.newPage();
  await page.addInitScript(collectViolations);
  await page.goto(`${server.url}/e2e/kit/index.html`);
});

const focusedText = () => page.evaluate(() => document.activeElement?.textContent ?? "");
const status = () => page.getByTestId("status").textContent();

describe("UI kit in Chromium", () => {
  it("scrolls a focused title that overflows by its overflow, and leaves fitting or unfocused ones cut", async () => {
    const strip = (name: string) =>
      page.evaluate((label) => {
        const box = document.querySelector(`button[aria-label="${label}"] > span`) as HTMLElement;
        const moving = box.querySelector<HTMLElement>(".poster-title-marquee");
        return {
          distance: moving?.style.getPropertyValue("--title-marquee-distance") ?? null,
          overflow: box.scrollWidth - box.clientWidth,
          ellipsis: getComputedStyle(box).textOverflow,
          shift: moving ? new DOMMatrix(getComputedStyle(moving).transform).m41 : 0,
        };
      }, name);
    const long = "A title far too long for its narrow strip";
    expect(await strip(long)).toMatchObject({ distance: null, ellipsis: "ellipsis" });
    await page.getByRole("button", { name: long }).focus();
    const shown = await strip(long);
    expect(shown.overflow).toBeGreaterThan(100);
    expect(shown.distance).toBe(`-${shown.overflow}px`);
    // Held at its start for the first second of six, then on its way left.
    await expect.poll(async () => (await strip(long)).shift, { timeout: 6_000 }).toBeLessThan(-10);
    await page.getByRole("button", { name: "Short" }).focus();
    expect(await strip("Short")).toMatchObject({ distance: null, overflow: 0 });
    expect(await strip(long)).toMatchObject({ distance: null, ellipsis: "ellipsis" });
  });

  it("the dialog traps real arrow and Enter keys, and Escape gives focus back", async () => {
    const opener = page.getByRole("button", { name: "Open dialog" });
    await opener.focus();
    await page.keyboard.press("Enter");
    await expect.poll(focusedText).toBe("First");
    await page.keyboard.press("ArrowDown");
    expect(await focusedText()).toBe("Second");
    // The ring fades in over 0.15 s.
    const ring = () =>
      page.evaluate(() => {
        const style = getComputedStyle(document.activeElement!);
        return [style.outlineColor, style.outlineWidth, style.transform];
      });
    await expect.poll(ring).toEqual(["rgb(0, 128, 255)", "3px", "matrix(1.05, 0, 0, 1.05, 0, 0)"]);
    await page.keyboard.press("Enter");
    expect(await status()).toBe("second pressed");
    await page.keyboard.press("Escape");
    await expect.poll(() => page.getByRole("dialog").count()).toBe(0);
    expect(await focusedText()).toBe("Open dialog");
  });

  it("the remote-control menu moves with the arrows, acts once on Enter and refocuses its opener", async () => {
    await page.getByRole("button", { name: "Open menu" }).click();
    await expect.poll(focusedText).toBe("Play");
    await page.keyboard.press("ArrowDown");
    expect(await focusedText()).toBe("Remove");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Enter");
    await expect.poll(() => page.getByTestId("actions").textContent()).toBe("remove");
    await page.waitForTimeout(100);
    expect(await page.getByTestId("actions").textContent()).toBe("remove");
    await page.keyboard.press("Escape");
    await expect.poll(focusedText).toBe("Open menu");
    expect(await page.getByRole("menu").count()).toBe(0);
  });

  it("paints the theme's tokens through the utility classes and styles toasts from the bundle", async () => {
    const background = await page
      .getByRole("button", { name: "Open dialog" })
      .evaluate((e) => getComputedStyle(e).backgroundColor);
    expect(background).toBe("rgb(248, 250, 252)");
    await page.getByRole("button", { name: "Toast" }).click();
    const toaster = page.locator("[data-sonner-toaster]");
    await toaster.getByText("Saved").waitFor();
    expect(await toaster.evaluate((e) => getComputedStyle(e).position)).toBe("fixed");
    expect(await page.locator("style:not([nonce])").count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __violations: string[] }).__violations)).toEqual([]);
  });

  it("keeps its own rules above the utilities and the border default beneath them", async () => {
    await page.getByRole("button", { name: "Guide cell" }).focus();
    await page.waitForTimeout(200);
    const cell = await page.evaluate(() => {
      const style = getComputedStyle(document.activeElement!);
      return [style.outlineStyle, style.transform, style.boxShadow];
    });
    expect(cell).toEqual(["none", "none", "none"]);

    const borders = await page.evaluate(() =>
      ["Plain", "Red"].map((name) => getComputedStyle(document.querySelector(`[aria-label="${name}"]`)!).borderTopColor),
    );
    expect(borders[0]).toBe("rgb(29, 40, 58)");
    expect(borders[1]).not.toBe(borders[0]);

    const marquee = await page
      .getByText("A long programme title")
      .evaluate((e) => [getComputedStyle(e).animationName, getComputedStyle(e).animationDuration, getComputedStyle(e).animationIterationCount]);
    expect(marquee).toEqual(["poster-title-marquee", "6s", "3"]);
  });

  it("the live overlay page is transparent from the start", async () => {
    await page.goto(`${server.url}/windows-live-overlay.html`);
    const backgrounds = await page.evaluate(() =>
      [document.documentElement, document.body, document.getElementById("root")!].map(
        (e) => getComputedStyle(e).backgroundColor,
      ),
    );
    expect(backgrounds).toEqual(["rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)"]);
    expect(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--background").trim())).toBe(
      "#030711",
    );
  });
});
