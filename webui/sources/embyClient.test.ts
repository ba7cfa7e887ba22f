import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { removeFakeShell } from "../test/fakeShell.ts";
import { installNativeFetch } from "../test/fakeFetchUrl.ts";
import { films, resetMediaServer, startMediaServer, type MediaServerFixture } from "../test/mediaServerFixture.ts";
import { embyAdapter, embyAuthorization, embyBaseUrl } from "./embyClient.ts";
import { withQuery } from "./mediaServerRequest.ts";
import type { FetchProgress } from "./providerAdapter.ts";

let server: MediaServerFixture;
beforeAll(async () => void (server = await startMediaServer()));
afterAll(() => server.close());
beforeEach(() => {
  resetMediaServer(server);
  removeFakeShell();
});

// A source of its own per test, so that no test meets another's cached session.
let sources = 0;
const newSource = (url = server.origin) => ({ url, username: `user${++sources}`, password: "secret" });

describe("Emby addresses and headers", () => {
  it.each([
    ["192.0.2.10:8096", "http://192.0.2.10:8096"],
    [" https://media.test/emby// ", "https://media.test/emby"],
    ["HTTP://media.test", "HTTP://media.test"],
    ["", ""],
  ])("%j has the base %j", (typed, base) => expect(embyBaseUrl(typed)).toBe(base));

  it("writes the authorization value without the empty items", () => {
    expect(embyAuthorization()).toBe('Emby Client="Orvane", Device="Android TV", DeviceId="orvane-tv", Version="0.18.1"');
    expect(embyAuthorization("t", "u")).toBe(
      'Emby UserId="u", Client="Orvane", Device="Android TV", DeviceId="orvane-tv", Version="0.18.1", Token="t"',
    );
  });

  it("merges query parameters into a path, skipping absent ones", () => {
    expect(withQuery("/a?x=1&y=2", { y: "b c", z: 3, w: undefined })).toBe("/a?x=1&y=b+c&z=3");
    expect(withQuery("/a", { w: undefined })).toBe("/a");
  });
});

describe("Emby sign-in and sessions", () => {
  it("signs in under /emby when the typed address answers 404, and stays there", async () => {
    server.state.prefix = "/emby";
    server.state.serverId = "srv";
    const source = newSource();
    await expect(embyAdapter.validate(source)).resolves.toEqual({
      token: "tok-1",
      userId: "u1",
      metadata: { provider_user_id: "u1", provider_server_id: "srv" },
    });
    await embyAdapter.fetchCategories!(source, "vod");
    expect(server.requests.map((r) => r.url)).toEqual([
      "/Users/AuthenticateByName",
      "/emby/Users/AuthenticateByName",
      "/emby/Users/u1/Views",
    ]);
  });

  it("refuses a sign-in answer without a user, and missing credentials before any request", async () => {
    server.state.withUser = false;
    await expect(embyAdapter.validate(newSource())).rejects.toThrow("Invalid Emby credentials");
    await expect(embyAdapter.fetchAll({ url: server.origin, username: "u" })).rejects.toThrow("Missing Emby credentials");
    await expect(embyAdapter.validate({ ...newSource(), password: "wrong" })).rejects.toThrow("Emby returned HTTP 401");
  });

  it("shares one sign-in between concurrent operations, and signs in again once after an unauthorised failure", async () => {
    installNativeFetch();
    const source = newSource();
    await Promise.all([embyAdapter.fetchCategories!(source, "vod"), embyAdapter.fetchCategories!(source, "series")]);
    expect(server.state.signIns).toBe(1);

    server.state.validTokens.clear();
    await expect(embyAdapter.fetchCategories!(source, "vod")).resolves.toEqual([{ category_id: "emby-movies", category_name: "Movies" }]);
    expect(server.state.signIns).toBe(2);
    expect(server.requests.at(-1)?.headers["x-emby-token"]).toBe("tok-2");
    expect(fakeShell.calls.filter((c) => c.cmd === "fetch_url")).toHaveLength(server.requests.length);
  });

  it("does not keep a failed sign-in", async () => {
    const source = newSource();
    server.state.password = "other";
    await expect(embyAdapter.validate(source)).rejects.toThrow("Emby returned HTTP 401");
    server.state.password = "secret";
    await expect(embyAdapter.validate(source)).resolves.toMatchObject({ userId: "u1" });
  });
});

describe("Emby catalogue", () => {
  it("reads libraries page by page and builds film records by the field rules", async () => {
    server.state.views = [
      { Id: "lib1", Name: "Films", CollectionType: "movies" },
      { Id: "lib2", Name: "Home videos", CollectionType: "homevideos" },
    ];
    server.state.items.lib1 = [
      {
        Id: "m 1",
        Name: "First",
        Overview: "Plot",
        Genres: ["Drama", "War"],
        ProductionYear: 1999,
        CommunityRating: 7.5,
        RunTimeTicks: 54_000_000_000,
        BackdropImageTags: ["x"],
      },
      { Id: "m2", Name: "Second", OfficialRating: "PG-13", Genres: [], ProductionYear: 0 },
      ...films(448, "lib1"),
    ];
    const source = newSource();
    const section = await embyAdapter.fetchOne(source, "vod");
    expect(section.categories).toEqual([{ category_id: "lib1", category_name: "Films", category_count: 450 }]);
    const base = server.origin;
    expect(section.streams[0]).toEqual({
      stream_id: "m 1",
      name: "First",
      category_id: "lib1",
      stream_type: "movie",
      stream_icon: `${base}/Items/m%201/Images/Primary?api_key=tok-1`,
      cover: `${base}/Items/m%201/Images/Primary?api_key=tok-1`,
      backdrop_path: [`${base}/Items/m%201/Images/Backdrop/0?api_key=tok-1`],
      plot: "Plot",
      genre: "Drama, War",
      releaseDate: "1999",
      rating: "7.5",
      episode_run_time: "90m",
      container_extension: "m3u8",
      url: `${base}/Videos/m%201/master.m3u8?api_key=tok-1&mediaSourceId=m%201&deviceId=orvane-tv`,
    });
    expect(section.streams[1]).toEqual(expect.objectContaining({ rating: "PG-13" }));
    expect(section.streams[1]).not.toHaveProperty("genre");
    expect(section.streams[1]).not.toHaveProperty("releaseDate");
    const pages = server.paths().filter((p) => p.startsWith("/Users/u1/Items"));
    expect(pages).toEqual([0, 200, 400].map((start) =>
      `/Users/u1/Items?ParentId=lib1&Recursive=true&IncludeItemTypes=Movie&Fields=Overview%2CGenres%2CPeople%2CStudios%2CProviderIds%2CMediaStreams&StartIndex=${start}&Limit=200`,
    ));
  });

  it("stops paging at the total, and groups films by parent when there is no film library", async () => {
    server.state.items[""] = [...films(399, "p1"), { Id: "lone", Name: "Lone" }];
    const { categories, streams } = await embyAdapter.fetchOne(newSource(), "vod");
    expect(server.paths().filter((p) => p.includes("StartIndex"))).toHaveLength(2);
    expect(categories).toEqual([
      { category_id: "p1", category_name: "Movies", category_count: 399 },
      { category_id: "emby-movies", category_name: "Movies", category_count: 1 },
    ]);
    expect(streams.at(-1)).toMatchObject({ stream_id: "lone", category_id: "emby-movies" });
  });

  it("ends a listing whose server ignores StartIndex and gives no total when a page repeats", async () => {
    server.state.items[""] = films(450);
    server.state.withTotals = false;
    server.state.ignoresStartIndex = true;
    const { streams } = await embyAdapter.fetchOne(newSource(), "vod");
    expect(streams).toHaveLength(200);
    expect(server.paths().filter((p) => p.includes("StartIndex"))).toHaveLength(2);
  });

  it.each([
    ["in a browser", () => {}],
    ["in the shell", () => void installNativeFetch()],
  ])("words an HTML answer as the provider's invalid response %s", async (_where, place) => {
    place();
    server.state.answersHtml = true;
    await expect(embyAdapter.fetchOne(newSource(), "vod")).rejects.toThrow("Emby returned an invalid response. Verify the server URL.");
  });

  it("counts each library's items for the category list, and answers the whole section for an unknown library", async () => {
    server.state.views = [{ Id: "s1", Name: "Shows", CollectionType: "tvshows" }];
    server.state.items.s1 = films(3, "s1");
    const source = newSource();
    await expect(embyAdapter.fetchCategories!(source, "series")).resolves.toEqual([
      { category_id: "s1", category_name: "Shows", category_count: 3 },
    ]);
    expect(server.paths().at(-1)).toBe("/Users/u1/Items?ParentId=s1&Recursive=true&IncludeItemTypes=Series&Limit=0");
    await expect(embyAdapter.fetchCategories!(source, "live")).resolves.toEqual([]);
    const whole = await embyAdapter.fetchCategory!(source, "series", "nope");
    expect(whole.streams).toHaveLength(3);
    expect(whole.streams[0]).toMatchObject({ series_id: "f0", stream_type: "series", category_id: "s1" });
  });

  it("builds live channels, and treats refused live TV as an empty section", async () => {
    server.state.channels = [{ Id: "c1", Name: "One", Number: "7" }, { Id: "c2", Name: "Two" }];
    const source = newSource();
    const live = await embyAdapter.fetchOne(source, "live");
    expect(live.categories).toEqual([{ category_id: "live-tv", category_name: "Live TV", category_count: 2 }]);
    expect(live.streams[0]).toEqual({
      stream_id: "c1",
      name: "One",
      category_id: "live-tv",
      stream_type: "live",
      stream_icon: `${server.origin}/Items/c1/Images/Primary?api_key=tok-1`,
      epg_channel_id: "7",
      container_extension: "m3u8",
      url: `${server.origin}/Videos/c1/live.m3u8?api_key=tok-1&mediaSourceId=c1&deviceId=orvane-tv`,
    });
    expect(live.streams[1]?.epg_channel_id).toBe("c2");
    for (const status of [403, 404]) {
      server.state.channels = status;
      await expect(embyAdapter.fetchOne(source, "live")).resolves.toEqual({
        categories: [],
        streams: [],
        refusal: `Emby refused its live TV channels (HTTP ${status})`,
      });
    }
    server.state.channels = 500;
    await expect(embyAdapter.fetchOne(source, "live")).rejects.toThrow("Emby returned HTTP 500");
  });

  it("reports a full fetch in the order live, films, series", async () => {
    const steps: FetchProgress[] = [];
    const { types } = await embyAdapter.fetchAll(newSource(), (p) => steps.push(p));
    expect(types).toEqual(["live", "vod", "series"]);
    expect(steps.map((p) => `${p.step}:${p.progress}`)).toEqual([
      "live:0", "live:1", "vod:0", "vod:1", "series:0", "series:1", "done:1",
    ]);
  });

  it("answers film details and series info with episodes grouped by season", async () => {
    server.state.details = {
      m9: { Id: "m9", Name: "Nine", PremiereDate: "2020-01-01T00:00:00Z" },
      s9: { Id: "s9", Name: "Show", ParentId: "lib" },
    };
    server.state.episodes.s9 = [
      { Id: "e1", Name: "Pilot", IndexNumber: 1, ParentIndexNumber: 1, RunTimeTicks: 27_000_000_000 },
      { Id: "e0", Name: "Special", IndexNumber: 1 },
      { Id: "e2", Name: "Next", IndexNumber: 2, ParentIndexNumber: 1 },
    ];
    const source = newSource();
    await expect(embyAdapter.getMovieDetails!(source, "m9")).resolves.toMatchObject({
      stream_id: "m9",
      category_id: "emby-movies",
      releaseDate: "2020-01-01T00:00:00Z",
    });
    const info = await embyAdapter.getSeriesInfo!(source, "s9");
    const cover = `${server.origin}/Items/s9/Images/Primary?api_key=tok-1`;
    expect(info.seasons).toEqual([
      { season_number: "1", name: "Season 1", episode_count: 2, cover },
      { season_number: "0", name: "Specials", episode_count: 1, cover },
    ]);
    expect(info.info).toMatchObject({ series_id: "s9", category_id: "lib" });
    expect(info.episodes["1"]?.[0]).toEqual({
      id: "e1",
      episode_num: 1,
      title: "Pilot",
      container_extension: "m3u8",
      info: { movie_image: `${server.origin}/Items/e1/Images/Primary?api_key=tok-1`, duration: "45m" },
      direct_source: `${server.origin}/Videos/e1/master.m3u8?api_key=tok-1&mediaSourceId=e1&deviceId=orvane-tv`,
    });
  });
});

describe("Emby stream URLs", () => {
  const hls = (id: string, form = "master") => `${server.origin}/Videos/${id}/${form}.m3u8?api_key=tok-1&mediaSourceId=${id}&deviceId=orvane-tv`;

  it.each<[string, Record<string, unknown> | number, string, (origin: string) => string]>([
    ["unauthorised playback info", 401, "vod", () => hls("i1")],
    ["no media source", { MediaSources: [] }, "live", () => hls("i1", "live")],
    [
      "a direct stream with a play session",
      { MediaSources: [{ Id: "ms", SupportsDirectStream: true }], PlaySessionId: "s1" },
      "vod",
      (origin) => `${origin}/Videos/i1/stream?api_key=tok-1&Static=true&mediaSourceId=ms&PlaySessionId=s1`,
    ],
    [
      "a relative direct stream URL",
      { MediaSources: [{ DirectStreamUrl: "Videos/i1/stream.mkv?Static=true" }] },
      "vod",
      (origin) => `${origin}/Videos/i1/stream.mkv?Static=true&api_key=tok-1`,
    ],
    [
      "a direct stream URL with its own key",
      { MediaSources: [{ DirectStreamUrl: "http://cdn.test/v?api_key=k" }] },
      "vod",
      () => "http://cdn.test/v?api_key=k",
    ],
    ["a transcoding URL", { MediaSources: [{ TranscodingUrl: "/videos/i1/master.m3u8?x=1" }] }, "vod", (origin) => `${origin}/videos/i1/master.m3u8?x=1`],
  ])("with %s", async (_case, playback, type, expected) => {
    server.state.playback = playback;
    await expect(embyAdapter.getStreamUrl!(newSource(), type, "i1")).resolves.toBe(expected(server.origin));
  });

  it("asks playback info with the user and the device profile, and passes other failures on", async () => {
    server.state.playback = { MediaSources: [] };
    const source = newSource();
    await embyAdapter.getStreamUrl!(source, "vod", "i1");
    const request = server.requests.at(-1)!;
    expect([request.method, request.url]).toEqual(["POST", "/Items/i1/PlaybackInfo?UserId=u1&DeviceId=orvane-tv"]);
    expect(JSON.parse(request.body)).toMatchObject({ UserId: "u1", DeviceProfile: { TranscodingProfiles: [{ Protocol: "hls" }] } });
    server.state.playback = 500;
    await expect(embyAdapter.getStreamUrl!(source, "vod", "i1")).rejects.toThrow("Emby returned HTTP 500");
  });
});
