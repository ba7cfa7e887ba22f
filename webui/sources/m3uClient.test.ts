import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTestServer, type TestServer } from "../test/httpServer.ts";
import { FNV1A_OFFSET_BASIS, fnv1aUpdate } from "./fnv1a.ts";
import { fetchM3uText, m3uAdapter, parseM3u } from "./m3uClient.ts";
import type { FetchProgress } from "./providerAdapter.ts";
import { getProviderAdapter } from "./providerRegistry.ts";

const playlist = [
  "#EXTM3U",
  '#EXTINF:-1 tvg-id="news.one" tvg-logo="logo.png" group-title="News",City News',
  "#EXTVLCOPT:http-user-agent=x",
  "",
  "stream/1.ts",
  "#EXTINF:-1,Sports, Live",
  "#EXTINF:-1 tvg-id=\"a\" group-title='Kids'\r",
  "http://cdn.test/kids.m3u8\r",
  '#EXTINF:-1 tvg-id="" tvg-logo="" group-title="",Plain\rstill one line',
  "http://cdn.test/plain.ts",
  "#EXTINF:-1 group-title=\"Alpha\",Dup",
  "http://cdn.test/dup.ts",
  "#EXTINF:-1 group-title=\"Alpha\",Dup",
  "http://cdn.test/dup.ts",
].join("\n");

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

describe("parseM3u", () => {
  it("reads entries with their attributes, resolved URLs and stable ids, and groups them by name", () => {
    const base = "http://media.test/lists/tv.m3u";
    const { entries, categories } = parseM3u(playlist, base);
    const hash = [base.replace("tv.m3u", "stream/1.ts"), "news.one", "City News", "News"].reduce(fnv1aUpdate, FNV1A_OFFSET_BASIS);
    expect(entries[0]).toEqual({
      stream_id: `m3u-${hash.toString(36)}`,
      name: "City News",
      url: "http://media.test/lists/stream/1.ts",
      category_name: "News",
      stream_icon: "logo.png",
      epg_channel_id: "news.one",
    });
    // "Sports, Live" met another #EXTINF before any URL and is dropped; a lone "\r" does not split.
    expect(entries.map((e) => [e.name, e.category_name])).toEqual([
      ["City News", "News"],
      ["Unknown", "Kids"],
      ["Plain\rstill one line", "Uncategorized"],
      ["Dup", "Alpha"],
      ["Dup", "Alpha"],
    ]);
    expect(entries[1]).toMatchObject({ epg_channel_id: "a", url: "http://cdn.test/kids.m3u8" });
    expect(entries[2]).not.toHaveProperty("stream_icon");
    expect(entries[2]).not.toHaveProperty("epg_channel_id");
    expect(entries[3]?.stream_id).toBe(entries[4]?.stream_id);
    expect(categories).toEqual([
      { category_name: "Alpha", count: 2 },
      { category_name: "Kids", count: 1 },
      { category_name: "News", count: 1 },
      { category_name: "Uncategorized", count: 1 },
    ]);
  });

  it("keeps identifiers when the file is reordered, and an entry URL as written without a base", () => {
    const one = "#EXTINF:-1,One\nhttp://a.test/1\n";
    const two = "#EXTINF:-1,Two\nhttp://a.test/2\n";
    const ids = (text: string) => parseM3u(text).entries.map((e) => e.stream_id).sort();
    expect(ids(one + two)).toEqual(ids(two + one));
    expect(parseM3u("#EXTINF:-1,Rel\nstream/1.ts").entries[0]?.url).toBe("stream/1.ts");
    expect(parseM3u("#EXTINF:-1,Sports, Live\nhttp://a.test/s").entries[0]?.name).toBe("Live");
  });
});

describe("M3U adapter", () => {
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

  it("fails on a playlist without channels and answers empty film and series sections without a request", async () => {
    await expect(m3uAdapter.validate({ url: `${server.origin}/empty.m3u` })).rejects.toThrow("Invalid M3U playlist: no channels found.");
    const seen = server.requests.length;
    await expect(m3uAdapter.fetchOne({ url: `${server.origin}/lists/tv.m3u` }, "vod")).resolves.toEqual({ categories: [], streams: [] });
    expect(server.requests).toHaveLength(seen);
    expect(getProviderAdapter("m3u")).toBe(m3uAdapter);
    expect(m3uAdapter.getStreamUrl).toBeUndefined();
  });

  it.each([
    ["/missing.m3u", 60_000, "M3U playlist returned HTTP 404. Check the URL and try again."],
    ["/hang", 20, "M3U playlist request timed out. Check the URL and try again."],
  ])("downloading %s fails with %j", async (path, timeoutMs, message) => {
    await expect(fetchM3uText(`${server.origin}${path}`, timeoutMs)).rejects.toThrow(message);
  });

  it("reports an unreachable playlist", async () => {
    await expect(fetchM3uText("http://127.0.0.1:1/tv.m3u")).rejects.toThrow("Cannot reach M3U playlist URL. Check the URL and try again.");
  });
});
