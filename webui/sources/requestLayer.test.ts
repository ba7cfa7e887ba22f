import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { removeFakeShell } from "../test/fakeShell.ts";
import { handleFetchUrl } from "../test/fakeFetchUrl.ts";
import { sendJson, startTestServer, type TestServer } from "../test/httpServer.ts";
import { fetchText, fetchXtream, isMixedContentBlocked, isNativeShell, normalizeServerUrl } from "./requestLayer.ts";

const pageUrl = location.href;
// The test environment's own jsdom instance, to give the page another address.
const reconfigure = (url: string) =>
  (globalThis as unknown as { jsdom: { reconfigure(options: { url: string }): void } }).jsdom.reconfigure({ url });

let server: TestServer;
beforeAll(async () => {
  server = await startTestServer((request, response) => {
    if (request.url === "/hang") return;
    if (request.url === "/missing") return void response.writeHead(404).end("no");
    if (request.url === "/moved") return void response.writeHead(302, { Location: "/text" }).end();
    if (request.url === "/echo") return sendJson(response, { method: request.method, body: request.body, accept: request.headers.accept ?? null });
    response.writeHead(200).end("hello");
  });
});
afterAll(() => server.close());
afterEach(() => reconfigure(pageUrl));

describe("isNativeShell", () => {
  it("sees the shell by its bridge, its global API or its marker flag", () => {
    expect(isNativeShell()).toBe(true);
    removeFakeShell();
    expect(isNativeShell()).toBe(false);
    (window as unknown as { isOrvane: boolean }).isOrvane = true;
    expect(isNativeShell()).toBe(true);
  });
});

describe("fetchText", () => {
  it("inside the shell sends only the given keys to fetch_url and answers its text", async () => {
    handleFetchUrl(fakeShell);
    await expect(fetchText(`${server.origin}/text`)).resolves.toBe("hello");
    expect(fakeShell.calls.at(-1)?.args).toEqual({ url: `${server.origin}/text`, timeoutMs: 30_000 });

    const echoed = await fetchText(`${server.origin}/echo`, { Accept: "application/json" }, 5_000, { method: "POST", body: "b" });
    expect(JSON.parse(echoed)).toEqual({ method: "POST", body: "b", accept: "application/json" });
    expect(fakeShell.calls.at(-1)?.args).toEqual({
      url: `${server.origin}/echo`,
      headers: { Accept: "application/json" },
      timeoutMs: 5_000,
      method: "POST",
      body: "b",
    });
  });

  it("inside the shell passes the command's error text on as a plain value", async () => {
    handleFetchUrl(fakeShell);
    await expect(fetchText(`${server.origin}/missing`)).rejects.toBe(`HTTP 404 Not Found from ${server.origin}/missing`);
  });

  it("in a browser uses fetch, with its own status text and the browser's abort", async () => {
    removeFakeShell();
    await expect(fetchText(`${server.origin}/moved`)).resolves.toBe("hello");
    const echoed = JSON.parse(await fetchText(`${server.origin}/echo`, { Accept: "text/x" }, 5_000, { method: "POST", body: "b" }));
    expect(echoed).toEqual({ method: "POST", body: "b", accept: "text/x" });
    await expect(fetchText(`${server.origin}/missing`)).rejects.toThrow(`HTTP 404 fetching ${server.origin}/missing`);
    await expect(fetchText(`${server.origin}/hang`, undefined, 20)).rejects.toMatchObject({ name: "AbortError" });
  });
});

describe("normalizeServerUrl", () => {
  it.each([
    ["  example.test:8080///  ", "https://example.test:8080"],
    ["http://example.test:80/c/", "http://example.test:80"],
    ["http://example.test:8080/get.php?x=1", "http://example.test:8080"],
    ["https://example.test?x=1", "https://example.test?x=1"],
    // An upper-case scheme is not one: "https://" goes in front and the text is cut after "HTTP:".
    ["HTTP://example.test", "https://HTTP:"],
  ])("%j gives %j", (input, base) => expect(normalizeServerUrl(input)).toBe(base));
});

describe("fetchXtream", () => {
  it("refuses an http server from an https page in a browser, but not inside the shell", async () => {
    reconfigure("https://orvane.test/");
    handleFetchUrl(fakeShell);
    expect(isMixedContentBlocked(`${server.origin}/text`)).toBe(false);
    await expect((await fetchXtream(`${server.origin}/text`)).text()).resolves.toBe("hello");

    removeFakeShell();
    expect(isMixedContentBlocked(`${server.origin}/text`)).toBe(true);
    await expect(fetchXtream(`${server.origin}/text`)).rejects.toThrow(
      "HTTP Xtream servers are blocked by HTTPS browsers. Use an HTTPS provider URL or the desktop/Android app.",
    );
  });

  it("inside the shell answers status 200 around the text, and any native failure as unreachable", async () => {
    handleFetchUrl(fakeShell);
    const response = await fetchXtream(`${server.origin}/moved`, { headers: { Accept: "x" } });
    expect(response.status).toBe(200);
    await expect(response.text()).resolves.toBe("hello");
    expect(fakeShell.calls.at(-1)?.args).toEqual({ url: `${server.origin}/moved`, timeoutMs: 8_000 });

    fakeShell.handle("fetch_url", () => {
      throw "Failed to fetch http://x/: request timed out";
    });
    await expect(fetchXtream(`${server.origin}/text`)).rejects.toThrow(
      "Cannot reach Xtream Codes server. Check server URL, username, or password and try again.",
    );
  });

  it("in a browser answers the server's response whatever its status, and names a time-out", async () => {
    removeFakeShell();
    expect((await fetchXtream(`${server.origin}/missing`)).status).toBe(404);
    await expect(fetchXtream(`${server.origin}/hang`, {}, 20)).rejects.toThrow(
      "Xtream request timed out. Check server URL, username, or password and try again.",
    );
    await expect(fetchXtream("http://127.0.0.1:1/")).rejects.toThrow(
      "Cannot reach Xtream Codes server. Check server URL, username, or password and try again.",
    );
  });
});
