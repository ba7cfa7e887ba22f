import { IDBFactory } from "fake-indexeddb";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { backendClient } from "./backendClient.ts";
import { setSourceEnabledOnDevice } from "./deviceSourceSwitch.ts";
import { startBackend, TEST_PASSWORD, type BackendServer } from "../test/backendServer.ts";
import { handleFetchUrl } from "../test/fakeFetchUrl.ts";
import { sendJson, startTestServer, type TestServer } from "../test/httpServer.ts";
import { resetMediaServer, startMediaServer, type MediaServerFixture } from "../test/mediaServerFixture.ts";
import { getCategories, readCachedFile, readCachedMeta, writeCachedCategories } from "./catalogueCache.ts";
import {
  fetchAndCacheCategories,
  fetchAndCacheCategory,
  loadAndCacheLiveData,
  loadAndCacheSeriesData,
  loadAndCacheVodData,
  refreshLiveCategories,
  syncPlaylistCatalogue,
} from "./catalogueRefresh.ts";
import { getFavoriteIds, toggleFavorite } from "./favorites.ts";
import { listPlaylists } from "./playlists.ts";
import { getCachedStreams, getStreamCount, writeStreamIndex } from "./streamIndex.ts";

// An Xtream server whose user name picks its catalogue, and an M3U file whose text a test sets.
const catalogue: Record<string, unknown> = {
  get_live_categories: [{ category_id: "1", category_name: "News", parent_id: 0 }],
  get_live_streams: [{ stream_id: 10, name: "One", category_id: "1", num: 1 }, { stream_id: 11, name: "Two", category_id: "1", num: 2 }],
  get_vod_categories: [{ category_id: "2", category_name: "Films", parent_id: 0 }],
  get_vod_streams: [{ stream_id: 20, name: "Film", category_id: "2", plot: "dropped in the cache" }],
  get_series_categories: [{ category_id: "3", category_name: "Shows" }],
  get_series: [{ series_id: 30, name: "Show", category_id: "3" }],
};

let m3uText = "";
// How the Xtream server answers every list while set: the hiccups of real providers.
let hiccup: "busy" | "portal" | "empty" | null = null;
const HICCUPS = {
  busy: '{"error":"Too many connections"}',
  portal: "<html><body>Please sign in</body></html>",
  empty: "[]",
};
// Answers of single actions in place of the catalogue's while set: a list, or a raw body.
let answers: Record<string, unknown> = {};
let sources: TestServer;
let backend: BackendServer;
let userId: string;

beforeAll(async () => {
  sources = await startTestServer((request, response) => {
    const url = new URL(request.url, "http://x");
    if (url.pathname === "/list.m3u") return void response.writeHead(200).end(m3uText);
    const user = url.searchParams.get("username");
    const action = url.searchParams.get("action") ?? "";
    if (action === "") return sendJson(response, { user_info: { auth: 1, status: "Active" } });
    if (hiccup) return void response.writeHead(200).end(HICCUPS[hiccup]);
    const answer = answers[action];
    if (typeof answer === "string") return void response.writeHead(200).end(answer);
    if (answer !== undefined) return sendJson(response, answer);
    if (user === "down") return void response.writeHead(503).end();
    if (user === "noCategories" && action.endsWith("_categories")) return sendJson(response, []);
    sendJson(response, catalogue[action] ?? []);
  });
  backend = await startBackend();
  backendClient.baseURL = backend.url;
  await backend.createAccount("viewer@example.com");
  const auth = await backendClient.collection("users").authWithPassword("viewer@example.com", TEST_PASSWORD);
  userId = auth.record.id;
});
afterAll(async () => {
  await sources?.close();
  await backend?.stop();
});

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
  handleFetchUrl(fakeShell);
  hiccup = null;
  answers = {};
  vi.spyOn(console, "log").mockImplementation(() => {});
});

const playlists = () => backendClient.collection("playlists");
async function addPlaylist(fields: Record<string, unknown>): Promise<string> {
  const record = await playlists().create({ user: userId, enabled: true, name: "Source", url: sources.origin, ...fields });
  return record.id;
}
const xtream = (username: string, extra: Record<string, unknown> = {}) =>
  addPlaylist({ type: "xstream", username, password: "secret", ...extra });
const m3u = () => addPlaylist({ type: "m3u", url: `${sources.origin}/list.m3u` });
const logged = () => vi.mocked(console.log).mock.calls.map((call) => call[0]);
const actions = () => sources.requests.map((r) => new URL(r.url, "http://x").searchParams.get("action"));

describe("the full refresh", () => {
  it("stores every type of an Xtream source and finds only the live type changed the second time", async () => {
    const id = await xtream("full");
    const steps: string[] = [];
    expect(await syncPlaylistCatalogue(id, ({ step, progress }) => steps.push(`${step}:${progress}`))).toEqual({
      changed: true,
      types: ["live", "vod", "series"],
    });
    expect(steps).toEqual(expect.arrayContaining(["categories:0", "live:1", "series:1", "done:1"]));
    const meta = await readCachedMeta(id);
    expect(meta).toMatchObject({ id, type: "xstream", username: "full", live_count: 2, vod_count: 1, series_count: 1, user_id: userId });
    expect(meta?.local_version).toMatch(/^[0-9a-f]{24}$/);
    expect((await readCachedFile(id, "live"))?.streams).toEqual([]);
    expect(await getCachedStreams(id, "live")).toEqual([
      { stream_id: 10, name: "One", category_id: "1" },
      { stream_id: 11, name: "Two", category_id: "1" },
    ]);
    expect(await getCachedStreams(id, "vod")).toEqual([{ stream_id: 20, name: "Film", category_id: "2", rating: "" }]);
    expect(await getCategories(id, "vod")).toEqual([{ category_id: "2", category_name: "Films", parent_id: 0 }]);

    // The meta record's version joins all three types, so live never compares equal.
    expect(await syncPlaylistCatalogue(id)).toEqual({ changed: true, types: ["live"] });
    expect(logged()).toEqual(expect.arrayContaining([`[provider-data] ${id}: vod: version unchanged, using cache`]));
  });

  it("finds an unchanged M3U source unchanged", async () => {
    m3uText = `#EXTM3U\n#EXTINF:-1 group-title="News",One\nhttp://tv/1.ts\n`;
    const id = await m3u();
    expect(await syncPlaylistCatalogue(id)).toEqual({ changed: true, types: ["live"] });
    expect(await syncPlaylistCatalogue(id)).toEqual({ changed: false, types: [] });
    expect(logged()).toContain(`[provider-data] ${id}: live: version unchanged, using cache`);
    expect((await readCachedMeta(id))?.local_version).toBe((await readCachedFile(id, "live"))?.version);
  });

  it("skips a source without a password and one switched off on this device", async () => {
    const noPassword = await xtream("full", { password: "" });
    const off = await xtream("full");
    setSourceEnabledOnDevice(off, false, userId);
    sources.requests.length = 0;
    for (const id of [noPassword, off]) expect(await syncPlaylistCatalogue(id)).toEqual({ changed: false, types: [] });
    expect(await loadAndCacheLiveData(noPassword)).toEqual({ changed: false, types: [] });
    expect(sources.requests).toEqual([]);
    expect(await readCachedMeta(noPassword)).toBeNull();
    expect(logged()).toEqual(
      expect.arrayContaining([
        `[provider-data] ${noPassword}: Skipping — no username/password stored`,
        `[provider-data] ${off}: Skipping — disabled on this device`,
        `[provider-data] ${noPassword}: Skipping live data — no username/password stored`,
      ]),
    );
  });
});

describe("one type at a time", () => {
  it("keeps the cached live categories when the provider lists none, but not the film categories", async () => {
    const id = await xtream("noCategories");
    await writeCachedCategories(id, "live", [{ category_id: "1", category_name: "News" }]);
    await writeCachedCategories(id, "vod", [{ category_id: "2", category_name: "Films" }]);
    expect(await loadAndCacheLiveData(id)).toEqual({ changed: true, types: ["live"] });
    expect(await getCategories(id, "live")).toEqual([{ category_id: "1", category_name: "News" }]);
    expect(logged()).toContain(`[provider-data] ${id}: live: provider returned 0 categories with 2 streams; preserving 1 cached categories`);
    await loadAndCacheVodData(id);
    expect(await getCategories(id, "vod")).toEqual([]);
    expect(await readCachedMeta(id)).toMatchObject({ live_count: 2, vod_count: 1 });
  });

  it("shares one film refresh between calls made together, and skips sources without one", async () => {
    const id = await xtream("full");
    sources.requests.length = 0;
    const [one, two] = await Promise.all([loadAndCacheVodData(id), loadAndCacheVodData(id)]);
    expect(one).toBe(two);
    expect(actions().filter((action) => action === "get_vod_streams")).toHaveLength(1);
    expect(await loadAndCacheVodData(id)).toEqual({ changed: false, types: [] });

    const plex = await addPlaylist({ type: "plex", username: "", password: "token" });
    expect(await loadAndCacheSeriesData(plex)).toEqual({ changed: false, types: [] });
    m3uText = "#EXTM3U\n";
    expect(await loadAndCacheSeriesData(await m3u())).toEqual({ changed: false, types: [] });
    expect(logged()).toEqual(
      expect.arrayContaining([
        `[provider-data] ${plex}: Skipping series data — missing credentials`,
        expect.stringMatching(/Skipping series data — M3U has no series section$/),
      ]),
    );
  });

  it("fails with the provider's message", async () => {
    const id = await xtream("down");
    await expect(loadAndCacheSeriesData(id)).rejects.toThrow(/Xtream/);
    expect(await readCachedMeta(id)).toBeNull();
  });

  it("stores categories as the provider answers them and replaces one category's items", async () => {
    const id = await xtream("full");
    expect(await fetchAndCacheCategories(id, "vod")).toEqual([{ category_id: "2", category_name: "Films", parent_id: 0 }]);
    await writeStreamIndex(id, "vod", [{ stream_id: 99, name: "Gone", category_id: "2" }, { stream_id: 98, name: "Kept", category_id: "5" }]);
    expect(await fetchAndCacheCategory(id, "vod", "2")).toEqual([{ stream_id: 20, name: "Film", category_id: "2", rating: "" }]);
    expect((await getCachedStreams(id, "vod")).map((item) => item.name)).toEqual(["Film", "Kept"]);
    expect(await getStreamCount(id, "vod")).toBe(2);
    m3uText = "#EXTM3U\n";
    expect(await fetchAndCacheCategories(await m3u(), "live")).toEqual([]);
  });

  it("fetches the live categories of an Xtream source, and falls back to the cached ones", async () => {
    const id = await xtream("full");
    expect(await refreshLiveCategories(id)).toEqual([{ category_id: "1", category_name: "News", parent_id: 0 }]);
    const down = await xtream("down");
    await writeCachedCategories(down, "live", [{ category_id: "7", category_name: "Cached" }]);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(await refreshLiveCategories(down)).toEqual([{ category_id: "7", category_name: "Cached" }]);
    expect(warn).toHaveBeenCalledWith(`[provider-data] ${down}: failed to fetch live categories`, expect.anything());
  });
});

describe("M3U id migration", () => {
  it("moves favourites and history from old numeric ids to the new ids of the same stream", async () => {
    m3uText = `#EXTM3U\n#EXTINF:-1 group-title="News",One\nhttp://tv/1.ts\n#EXTINF:-1,Nine\nhttp://tv/9.ts\n`;
    const id = await m3u();
    await writeStreamIndex(id, "live", [
      { stream_id: 17, name: "One", url: "http://tv/1.ts" },
      { stream_id: "m3u-9", name: "Nine", url: "http://tv/9.ts" },
    ]);
    await toggleFavorite(id, "17", "live", "One", "");
    await toggleFavorite(id, "m3u-9", "live", "Nine", "");
    localStorage.setItem("orvane_live_channel_history", JSON.stringify({ [id]: [{ channelId: "stream_17", name: "One" }] }));
    await loadAndCacheLiveData(id);
    const newId = String((await getCachedStreams(id, "live")).find((item) => item.url === "http://tv/1.ts")?.stream_id);
    expect(newId).not.toBe("17");
    expect(await getFavoriteIds(id, "live")).toEqual(new Set([newId, "m3u-9"]));
    expect(JSON.parse(localStorage.getItem("orvane_live_channel_history")!)[id]).toEqual([{ channelId: `stream_${newId}`, name: "One" }]);
  });
});

describe("account records", () => {
  it("toggles a favourite on and off, removing every copy", async () => {
    const id = await xtream("full");
    await toggleFavorite(id, 20, "vod", "Film", "http://img/f.png");
    expect(await getFavoriteIds(id, "vod")).toEqual(new Set(["20"]));
    expect(await getFavoriteIds(id, "live")).toEqual(new Set());
    await backendClient.collection("favorites").create({ user: userId, playlist: id, stream_id: "20", type: "vod" });
    await toggleFavorite(id, 20, "vod", "Film", "");
    expect(await getFavoriteIds(id)).toEqual(new Set());
  });

  it("lists the enabled sources of this device by name", async () => {
    for (const record of await playlists().getFullList()) await playlists().delete(record.id);
    await addPlaylist({ type: "m3u", name: "b" });
    await addPlaylist({ type: "m3u", name: "a" });
    await addPlaylist({ type: "m3u", name: "c", enabled: false });
    const off = await addPlaylist({ type: "m3u", name: "d" });
    setSourceEnabledOnDevice(off, false, userId);
    expect((await listPlaylists()).map((playlist) => playlist.name)).toEqual(["a", "b"]);
  });
});

describe("a refresh answered by a provider's hiccup", () => {
  const invalid = "Xtream server returned an invalid response. Verify the server URL and port.";
  const refreshes = {
    full: (id: string) => syncPlaylistCatalogue(id),
    live: loadAndCacheLiveData,
    vod: loadAndCacheVodData,
    categories: (id: string) => fetchAndCacheCategories(id, "vod"),
  };
  it.each([
    ["busy", "full", invalid],
    ["portal", "full", invalid],
    ["empty", "full", "The provider answered no channels; the cached ones (2) are kept."],
    ["busy", "live", invalid],
    ["empty", "live", "The provider answered no channels; the cached ones (2) are kept."],
    ["portal", "vod", invalid],
    ["empty", "vod", "The provider answered no films; the cached ones (1) are kept."],
    ["busy", "categories", invalid],
    ["empty", "categories", "The provider answered no categories; the cached ones (1) are kept."],
  ] as const)("answered %s, the %s refresh fails with %j and keeps the cache", async (form, refresh, message) => {
    const id = await xtream("full");
    await syncPlaylistCatalogue(id);
    const before = await Promise.all((["live", "vod", "series"] as const).map((type) => getCachedStreams(id, type)));
    hiccup = form;
    await expect(refreshes[refresh](id)).rejects.toThrow(message);
    const after = await Promise.all((["live", "vod", "series"] as const).map((type) => getCachedStreams(id, type)));
    expect(after).toEqual(before);
    expect(await getStreamCount(id, "live")).toBe(2);
    expect(await getCategories(id, "live")).toHaveLength(1);
    expect(await getCategories(id, "vod")).toHaveLength(1);
  });

  const vodFailed = "Films were not refreshed: Xtream server returned an invalid response. Verify the server URL and port.";
  it.each([
    ["films list", "get_vod_streams", HICCUPS.busy],
    ["films list", "get_vod_streams", HICCUPS.portal],
    ["film categories", "get_vod_categories", HICCUPS.busy],
  ])("with its %s answered %j, the full refresh stores the other sections and keeps the cached films", async (_, action, body) => {
    const id = await xtream("full");
    await syncPlaylistCatalogue(id);
    answers = {
      [action]: body,
      get_live_streams: [{ stream_id: 12, name: "Three", category_id: "1" }],
      get_series: [{ series_id: 31, name: "Sequel", category_id: "3" }],
    };
    await expect(syncPlaylistCatalogue(id)).rejects.toThrow(`${vodFailed} The cached ones (1) are kept.`);
    expect((await getCachedStreams(id, "live")).map((item) => item.name)).toEqual(["Three"]);
    expect((await getCachedStreams(id, "series")).map((item) => item.name)).toEqual(["Sequel"]);
    expect((await getCachedStreams(id, "vod")).map((item) => item.name)).toEqual(["Film"]);
    expect(await getCategories(id, "vod")).toHaveLength(1);
    expect(await readCachedMeta(id)).toMatchObject({ live_count: 1, vod_count: 1, series_count: 1 });
  });

  it("adds a source whose films list fails with its channels and series, saying which section failed", async () => {
    answers = { get_vod_streams: HICCUPS.portal };
    const id = await xtream("full");
    const failure = await syncPlaylistCatalogue(id).catch((error: Error) => error.message);
    expect(failure).toBe(vodFailed);
    expect(await getStreamCount(id, "live")).toBe(2);
    expect(await getStreamCount(id, "series")).toBe(1);
  });

  it("keeps a category's cached items when the provider answers it empty, and stores an empty first answer", async () => {
    const id = await xtream("full");
    await syncPlaylistCatalogue(id);
    answers = { get_vod_streams: [] };
    await expect(fetchAndCacheCategory(id, "vod", "2")).rejects.toThrow("The provider answered no films; the cached ones (1) are kept.");
    expect((await getCachedStreams(id, "vod")).map((item) => item.name)).toEqual(["Film"]);
    expect(await fetchAndCacheCategory(id, "vod", "9")).toEqual([]);
  });

  it("stores a real empty list where nothing was cached", async () => {
    hiccup = "empty";
    const id = await xtream("full");
    expect(await syncPlaylistCatalogue(id)).toEqual({ changed: true, types: ["live", "vod", "series"] });
    expect(await getStreamCount(id, "live")).toBe(0);
  });

  it("keeps an M3U source's channels when its address answers an HTML page", async () => {
    m3uText = `#EXTM3U\n#EXTINF:-1 group-title="News",One\nhttp://tv/1.ts\n`;
    const id = await m3u();
    await syncPlaylistCatalogue(id);
    m3uText = "<!doctype html><html><body>Sign in</body></html>";
    await expect(loadAndCacheLiveData(id)).rejects.toThrow("Invalid M3U playlist: no channels found.");
    expect((await getCachedStreams(id, "live")).map((item) => item.name)).toEqual(["One"]);
  });
});

describe("a media server that refuses its live TV", () => {
  let media: MediaServerFixture;
  beforeAll(async () => void (media = await startMediaServer()));
  afterAll(() => media?.close());
  beforeEach(() => resetMediaServer(media));

  // A user of its own per source, so that no source meets another's signed-in session.
  let users = 0;
  const mediaSource = (type: "emby" | "jellyfin") =>
    addPlaylist({ type, url: media.origin, username: `viewer${++users}`, password: "secret" });
  const channels = [
    { Id: "c1", Name: "One", ChannelNumber: "1" },
    { Id: "c2", Name: "Two", ChannelNumber: "2" },
  ];
  const refreshes = {
    full: (id: string) => syncPlaylistCatalogue(id),
    live: loadAndCacheLiveData,
    category: (id: string) => fetchAndCacheCategory(id, "live", "live-tv"),
  };

  const refused = (provider: string, status: number) => `${provider} refused its live TV channels (HTTP ${status}); the cached ones (2) are kept.`;
  it.each([
    ["Emby", 403, "full", refused("Emby", 403)],
    ["Emby", 404, "full", refused("Emby", 404)],
    ["Emby", 404, "live", refused("Emby", 404)],
    ["Emby", 403, "category", refused("Emby", 403)],
    ["Jellyfin", 403, "full", refused("Jellyfin", 403)],
    ["Jellyfin", 403, "live", refused("Jellyfin", 403)],
    ["Jellyfin", 404, "full", "Channels were not refreshed: Jellyfin returned HTTP 404. The cached ones (2) are kept."],
    ["Jellyfin", 404, "live", "Jellyfin returned HTTP 404"],
    ["Emby", 500, "full", "Channels were not refreshed: Emby returned HTTP 500. The cached ones (2) are kept."],
  ] as const)("%s answering %i fails the %s refresh in its own words and keeps the cached channels", async (provider, status, refresh, message) => {
    media.state.channels = channels;
    media.state.items[""] = [{ Id: "f1", Name: "Film" }];
    const id = await mediaSource(provider === "Emby" ? "emby" : "jellyfin");
    await syncPlaylistCatalogue(id);
    expect(await getStreamCount(id, "live")).toBe(2);

    media.state.channels = status;
    media.state.items[""] = [{ Id: "f1", Name: "Film" }, { Id: "f2", Name: "Sequel" }];
    await expect(refreshes[refresh](id)).rejects.toThrow(message);
    expect((await getCachedStreams(id, "live")).map((item) => item.name)).toEqual(["One", "Two"]);
    expect(await getCategories(id, "live")).toEqual([{ category_id: "live-tv", category_name: "Live TV" }]);
    // The full refresh still stores the sections the server did answer.
    expect(await getStreamCount(id, "vod")).toBe(refresh === "full" ? 2 : 1);
  });

  it("stores an empty live section for a server without live TV where none was cached", async () => {
    media.state.channels = 403;
    const id = await mediaSource("emby");
    expect(await syncPlaylistCatalogue(id)).toMatchObject({ changed: true });
    await loadAndCacheLiveData(id);
    expect(await getStreamCount(id, "live")).toBe(0);
  });

  it("adds a Jellyfin source whose live TV is not found with its films, saying why the channels are missing", async () => {
    media.state.channels = 404;
    media.state.items[""] = [{ Id: "f1", Name: "Film" }];
    const id = await mediaSource("jellyfin");
    await expect(syncPlaylistCatalogue(id)).rejects.toThrow(/^Channels were not refreshed: Jellyfin returned HTTP 404\.$/);
    expect(await getStreamCount(id, "vod")).toBe(1);
  });

  it("fails the whole refresh in the provider's words when no section answers", async () => {
    media.state.answersHtml = true;
    const id = await mediaSource("emby");
    await expect(syncPlaylistCatalogue(id)).rejects.toThrow(/^Emby returned an invalid response\. Verify the server URL\.$/);
    expect(await readCachedMeta(id)).toBeNull();
  });
});
