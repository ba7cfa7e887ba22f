import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { startTestServer, type TestServer } from "../test/httpServer.ts";
import { handleFetchUrl } from "../test/fakeFetchUrl.ts";
import { removeFakeShell } from "../test/fakeShell.ts";
import { FakeWorker, registerWorkerScript } from "../test/fakeWorker.ts";
import { answerM3uParse } from "./m3uParseAnswer.ts";
import { fetchM3uText, m3uAdapter } from "./m3uClient.ts";
import type { FetchProgress } from "./providerAdapter.ts";
import { getProviderAdapter } from "./providerRegistry.ts";
import { edgeCasePlaylist as playlist } from "./fixtures/edgeCasePlaylist.ts";

let server: TestServer;
beforeAll(async () => {
  server = await startTestServer((request, response) => {
    if (request.url === "/lists/tv.m3u") return void response.writeHead(200).end(playlist);
    if (request.url === "/empty.m3u") return void response.writeHead(200).end("#EXTM3U\n");
    if (request.url === "/hang") return;
    response.writeHead(404).end();
  });
});
afterAll(() => server.close());

describe("M3U adapter", () => {
  beforeEach(() => handleFetchUrl(fakeShell));

  it("builds the live section with progress and validates by counts", async () => {
    const source = { url: `${server.origin}/lists/tv.m3u` };
    const steps: FetchProgress[] = [];
    const { data, types } = await m3uAdapter.fetchAll(source, (p) => steps.push(p));
    expect(types).toEqual(["live"]);
    expect(data.vod).toEqual({ categories: [], streams: [] });
    expect(data.live.categories[0]).toEqual({ category_id: "Alpha", category_name: "Alpha" });
    expect(data.live.streams[0]).toEqual({
      num: data.live.streams[0]?.stream_id,
      name: "City News",
      stream_type: "live",
      stream_id: data.live.streams[0]?.stream_id,
      stream_icon: "logo.png",
      epg_channel_id: "news.one",
      category_id: "News",
      url: `${server.origin}/lists/stream/1.ts`,
    });
    expect(steps.map((p) => `${p.step}:${p.progress}`)).toEqual(["categories:0", "categories:1", "live:0", "live:1", "done:1"]);
    await expect(m3uAdapter.validate(source)).resolves.toEqual({ metadata: { channels: 5, categories: 4 } });
  });

  it("parses in a worker, its channels received in pieces, as it would on the page", async () => {
    const source = { url: `${server.origin}/lists/tv.m3u` };
    const onPage = await m3uAdapter.fetchOne(source, "live");
    expect(FakeWorker.instances.map((w) => w.url)).toEqual([expect.stringContaining("m3u-parse-worker")]);
    const pieces: number[] = [];
    registerWorkerScript("m3u-parse-worker", (message, reply) =>
      answerM3uParse(message, (answer) => {
        if (answer.kind === "entries") pieces.push(answer.entries.length);
        reply(answer);
      }, 2),
    );
    await expect(m3uAdapter.fetchOne(source, "live")).resolves.toEqual(onPage);
    expect(pieces).toEqual([2, 2, 1]);
  });

  it("fails on a playlist without channels and answers empty film and series sections without a request", async () => {
    await expect(m3uAdapter.validate({ url: `${server.origin}/empty.m3u` })).rejects.toThrow("Invalid M3U playlist: no channels found.");
    const seen = server.requests.length;
    await expect(m3uAdapter.fetchOne({ url: `${server.origin}/lists/tv.m3u` }, "vod")).resolves.toEqual({ categories: [], streams: [] });
    expect(server.requests).toHaveLength(seen);
    expect(getProviderAdapter("m3u")).toBe(m3uAdapter);
    expect(m3uAdapter.getStreamUrl).toBeUndefined();
  });

  it("inside the shell downloads through the native fetch, which needs no CORS header", async () => {
    handleFetchUrl(fakeShell);
    const text = await fetchM3uText(`${server.origin}/lists/tv.m3u`);
    expect(text).toBe(playlist);
    expect(fakeShell.calls).toEqual([{ cmd: "fetch_url", args: { url: `${server.origin}/lists/tv.m3u`, timeoutMs: 60_000 } }]);
  });

  const inShell = () => handleFetchUrl(fakeShell);
  const inBrowser = () => removeFakeShell();
  it.each([
    ["shell", "/missing.m3u", 60_000, "M3U playlist returned HTTP 404. Check the URL and try again.", inShell],
    ["browser", "/missing.m3u", 60_000, "M3U playlist returned HTTP 404. Check the URL and try again.", inBrowser],
    ["shell", "/hang", 20, "M3U playlist request timed out. Check the URL and try again.", inShell],
    ["browser", "/hang", 20, "M3U playlist request timed out. Check the URL and try again.", inBrowser],
  ])("in the %s downloading %s (%i ms) fails with %j", async (_where, path, timeoutMs, message, place) => {
    place();
    await expect(fetchM3uText(`${server.origin}${path}`, timeoutMs)).rejects.toThrow(message);
  });

  it.each([
    ["shell", inShell],
    ["browser", inBrowser],
  ])("in the %s reports an unreachable playlist", async (_where, place) => {
    place();
    await expect(fetchM3uText("http://127.0.0.1:1/tv.m3u")).rejects.toThrow("Cannot reach M3U playlist URL. Check the URL and try again.");
  });

  it.each([
    ["fetch_url response body is too large", "M3U playlist is too large to download (the limit is 100 MiB)."],
    ["Failed to fetch http://list.test/tv.m3u: request timed out", "M3U playlist request timed out. Check the URL and try again."],
    ["Failed to read response body: request timed out", "M3U playlist request timed out. Check the URL and try again."],
    ["HTTP 503 Service Unavailable from http://list.test/tv.m3u", "M3U playlist returned HTTP 503. Check the URL and try again."],
    ["target address 127.0.0.1 is refused", "Cannot reach M3U playlist URL. Check the URL and try again."],
  ])("a native failure %j reads %j", async (native, message) => {
    fakeShell.handle("fetch_url", () => {
      throw native;
    });
    await expect(fetchM3uText("http://list.test/tv.m3u")).rejects.toThrow(message);
  });
});
