// The sign-in flow in Chromium against the real backend. The built page talks to the product's
// server; this test routes that origin to an orvane-backend on 127.0.0.1.
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { startBackend, TEST_PASSWORD, type BackendServer } from "../test/backendServer.ts";
import { launchChromium, type Chromium } from "./chromium.ts";
import { startStaticServer, type StaticServer } from "./staticServer.ts";

let server: StaticServer;
let backend: BackendServer;
let browser: Chromium;

beforeAll(async () => {
  server = await startStaticServer(inject("distDir"));
  backend = await startBackend({ allowOrigin: server.url });
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await backend?.stop();
  await server?.close();
});

describe("sign-in in Chromium", () => {
  it("signs in from the landing page, stays signed in across a reload and signs out", async () => {
    await backend.createAccount("browser@example.com");
    const page = await browser.context.newPage();
    // The backend origin the front end was built with (vite.config.ts: the product's server).
    const builtOrigin = new URL(process.env.ORVANE_BACKEND_URL ?? "https://orvane.tv").origin;
    await page.route(`${builtOrigin}/**`, async (route) => {
      const url = new URL(route.request().url());
      const response = await route.fetch({ url: backend.url + url.pathname + url.search });
      await route.fulfill({ response });
    });

    await page.goto(server.url);
    await page.getByRole("button", { name: "Sign In" }).click();
    await page.getByLabel("Email").fill("browser@example.com");
    await page.getByLabel("Password").fill(TEST_PASSWORD);
    await page.getByRole("button", { name: "Sign In", exact: true }).click();
    await page.getByText("Signed in as browser@example.com").waitFor();
    // The device's registration is stored after the sign-in shows, once the backend has answered it.
    await page.waitForFunction(() => JSON.parse(localStorage.getItem("orvane_native_auth") ?? "null")?.registeredDeviceId);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("orvane_native_auth") ?? "null"));
    expect(stored.registeredDeviceId).toBe(await page.evaluate(() => localStorage.getItem("androidtv_device_id")));

    await page.reload();
    await page.getByText("Signed in as browser@example.com").waitFor();
    await page.getByRole("button", { name: "Logout" }).click();
    await page.getByRole("button", { name: "Sign Up" }).waitFor();
    expect(await page.evaluate(() => localStorage.getItem("orvane_native_auth"))).toBeNull();
    await page.close();
  });
});
