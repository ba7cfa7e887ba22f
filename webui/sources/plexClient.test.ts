import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { removeFakeShell } from "../test/fakeShell.ts";
import { installNativeFetch } from "../test/fakeFetchUrl.ts";
import { sendJson, startTestServer, type TestServer } from "../test/httpServer.ts";
import type { FetchProgress } from "./providerAdapter.ts";
import { getProviderAdapter } from "./providerRegistry.ts";
import { plexAdapter } from "./plexClient.ts";
import { getPlexClientId, plexRequest } from "./plexRequest.ts";

type Item = Record<string, unknown>;
const state = {
  directories: [] as Item[],
  sections: {} as Record<string, Item[]>,
  metadata: {} as Record<string, Item[]>,
};

let server: TestServer;
beforeAll(async () => {
  server = await startTestServer((request, response) => {
    const url = new URL(request.url, "http://x");
    if (url.pathname === "/hang/") return;
    if (url.pathname === "/portal/") return void response.writeHead(200, { "Content-Type": "text/html" }).end("<html>Sign in</html>");
    const token = request.headers["x-plex-token"];
    if (token === "forbidden") return void response.writeHead(403).end();
    if (token !== "tok") return void response.writeHead(401).end();
    if (url.pathname === "/") return sendJson(response, { MediaContainer: { title: "Plex", machineIdentifier: "mid" } });
    if (url.pathname === "/library/sections") return sendJson(response, { MediaContainer: { Directory: state.directories } });
    const section = /^\/library\/sections\/(.+)\/all$/.exec(url.pathname);
    if (section?.[1] === "down") return void response.writeHead(500).end();
    if (section) return sendJson(response, { MediaContainer: { Metadata: state.sections[section[1]!] } });
    const item = /^\/library\/metadata\/(.+)$/.exec(url.pathname);
    if (item) {
      const key = decodeURIComponent(item[1]!) + (url.search ? url.search : "");
      if (!(key in state.metadata)) return void response.writeHead(500).end();
      return sendJson(response, { MediaContainer: { Metadata: state.metadata[key] } });
    }
    response.writeHead(404).end();
  });
});
afterAll(() => server.close());
beforeEach(() => {
  removeFakeShell();
  state.directories = [];
  state.sections = {};
  state.metadata = {};
});

const source = (password = "tok") => ({ url: server.origin, password });

describe("Plex request failures", () => {
  it.each([
    ["bad", "Plex token is invalid or expired. Reconnect Plex or paste a new token."],
    ["forbidden", "This Plex account cannot access that server or library."],
  ])("in a browser a token %j fails with %j", async (token, message) => {
    await expect(plexAdapter.validate(source(token))).rejects.toThrow(message);
  });

  it.each([
    ["in a browser", () => {}],
    ["in the shell", () => void installNativeFetch()],
  ])("words an HTML answer as the provider's invalid response %s", async (_where, place) => {
    place();
    await expect(plexRequest(`${server.origin}/portal`, "/", "tok")).rejects.toThrow("Plex returned an invalid response. Verify the server URL.");
  });

  it("names other statuses and time-outs in a browser", async () => {
    await expect(plexRequest(server.origin, "/nowhere", "tok")).rejects.toThrow("Plex returned HTTP 404");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const hanging = expect(plexRequest(`${server.origin}/hang`, "/", "tok")).rejects.toThrow(
      "Plex request timed out. Check server URL and try again.",
    );
    await vi.waitFor(() => expect(server.requests.at(-1)?.url).toBe("/hang/"), { interval: 1 });
    await vi.advanceTimersByTimeAsync(8_000);
    await hanging;
  });

  it("inside the shell fails with the native text, its token values hidden", async () => {
    installNativeFetch();
    await expect(plexAdapter.validate(source())).resolves.toEqual({ metadata: { machine_identifier: "mid", server_name: "Plex" } });
    await expect(plexRequest(server.origin, "/x?X-Plex-Token=secret&y=1", "tok")).rejects.toThrow(
      `HTTP 404 Not Found from ${server.origin}/x?X-Plex-Token=<redacted>&y=1`,
    );
  });

  it("requires a token", async () => {
    await expect(plexAdapter.validate({ url: server.origin, username: "me" })).rejects.toThrow("Missing Plex token");
  });
});

describe("Plex catalogue", () => {
  const movie = {
    ratingKey: "11",
    title: "Film",
    summary: "Plot",
    thumb: "/library/metadata/11/thumb/1",
    art: "/library/metadata/11/art/1",
    Genre: [{ tag: "Drama" }, { tag: "" }, { tag: "War" }],
    year: 1999,
    rating: 0,
    duration: 5_400_000,
    Media: [{ container: "mp4", Part: [{ key: "/library/parts/5/file.mkv", container: "mkv" }] }],
  };

  it("reads film libraries into records by the field rules, and leaves live out", async () => {
    state.directories = [{ key: "1", title: "Films", type: "movie" }, { key: "2", title: "Music", type: "artist" }];
    state.sections["1"] = [movie, { ratingKey: "12", title: "Other", contentRating: "TV-14", originallyAvailableAt: "2001-02-03", Media: [{ container: "avi" }] }];
    const steps: FetchProgress[] = [];
    const section = await plexAdapter.fetchOne(source(), "vod", (p) => steps.push(p));
    const token = "X-Plex-Token=tok";
    expect(section.categories).toEqual([{ category_id: "1", category_name: "Films", category_count: 2 }]);
    expect(section.streams).toEqual([
      {
        stream_id: "11",
        name: "Film",
        category_id: "1",
        stream_type: "movie",
        stream_icon: `${server.origin}/library/metadata/11/thumb/1?${token}`,
        cover: `${server.origin}/library/metadata/11/thumb/1?${token}`,
        backdrop_path: [`${server.origin}/library/metadata/11/art/1?${token}`],
        plot: "Plot",
        genre: "Drama, War",
        releaseDate: "1999",
        rating: "0",
        episode_run_time: "90m",
        container_extension: "mkv",
        url: `${server.origin}/library/parts/5/file.mkv?${token}`,
      },
      { stream_id: "12", name: "Other", category_id: "1", stream_type: "movie", releaseDate: "2001-02-03", rating: "TV-14", container_extension: "avi" },
    ]);
    expect(steps.map((p) => `${p.step}:${p.progress}`)).toEqual(["vod:0", "vod:1"]);
    const seen = server.requests.length;
    await expect(plexAdapter.fetchOne(source(), "live")).resolves.toEqual({ categories: [], streams: [] });
    expect(server.requests).toHaveLength(seen);
    expect(getProviderAdapter("plex")).toBe(plexAdapter);
    expect(plexAdapter.fetchCategories).toBeUndefined();
  });

  it("gives an empty film section beside shows, and fails without any film or show library", async () => {
    state.directories = [{ key: "3", title: "Shows", type: "show" }];
    state.sections["3"] = [{ ratingKey: "30", title: "Show" }];
    const { data, types } = await plexAdapter.fetchAll(source());
    expect(types).toEqual(["vod", "series"]);
    expect(data.vod).toEqual({ categories: [], streams: [] });
    expect(data.series.streams).toEqual([{ series_id: "30", name: "Show", category_id: "3", stream_type: "series" }]);

    state.directories = [{ key: "2", title: "Music", type: "artist" }];
    const steps: string[] = [];
    await expect(plexAdapter.fetchAll(source(), (p) => steps.push(p.step))).rejects.toThrow(
      "No Plex movie or show libraries found for this account.",
    );
    expect(steps.at(-1)).toBe("done");
  });

  it("reads the shows when the film library fails, with Plex's failure in its own words", async () => {
    installNativeFetch();
    state.directories = [{ key: "down", title: "Films", type: "movie" }, { key: "3", title: "Shows", type: "show" }];
    state.sections["3"] = [{ ratingKey: "30", title: "Show" }];
    const { data } = await plexAdapter.fetchAll(source());
    expect(data.vod).toMatchObject({ categories: [], streams: [], failure: { message: "Plex returned HTTP 500" } });
    expect(data.series.streams).toHaveLength(1);
    await expect(plexAdapter.fetchAll(source("bad"))).rejects.toThrow(/^Plex returned HTTP 401$/);
  });

  it("groups episodes by season, a season without number collecting those without one", async () => {
    state.metadata = {
      "30": [{ ratingKey: "30", title: "Show", thumb: "/t/30" }],
      "30/children?includeMedia=1": [
        { ratingKey: "31", title: "Season 2", index: 2, thumb: "/t/31" },
        { ratingKey: "32", title: "Extras" },
      ],
      "31/children?includeMedia=1": [
        { ratingKey: "41", title: "Ep 1", index: 1, parentIndex: 2, duration: 1_500_000, originallyAvailableAt: "2020-01-01", year: 2020 },
      ],
      "32/children?includeMedia=1": [{ ratingKey: "42", title: "Bonus" }],
    };
    const info = await plexAdapter.getSeriesInfo!(source(), 30);
    expect(info.seasons).toEqual([
      { season_number: 2, name: "Season 2", episode_count: 1, cover: `${server.origin}/t/31?X-Plex-Token=tok` },
      { season_number: 0, name: "Extras", episode_count: 1 },
    ]);
    expect(info.info).toMatchObject({ series_id: "30", category_id: "plex-series" });
    expect(info.episodes["2"]).toEqual([
      { id: "41", episode_num: 1, title: "Ep 1", info: { duration: "25m", releasedate: "2020-01-01" } },
    ]);
    expect(info.episodes["0"]?.[0]).toMatchObject({ id: "42", title: "Bonus" });
  });

  it("answers film details, or an empty record when the server has no such item", async () => {
    state.metadata["11"] = [movie];
    state.metadata["99"] = [];
    await expect(plexAdapter.getMovieDetails!(source(), "11")).resolves.toMatchObject({ stream_id: "11", category_id: "plex-movies" });
    await expect(plexAdapter.getMovieDetails!(source(), "99")).resolves.toEqual({});
  });

  it("answers the part URL, the transcode URL with the fallback flag, or fails without a part", async () => {
    state.metadata["11"] = [movie];
    state.metadata["12"] = [{ ratingKey: "12", title: "No media" }];
    await expect(plexAdapter.getStreamUrl!(source(), "vod", "11")).resolves.toBe(`${server.origin}/library/parts/5/file.mkv?X-Plex-Token=tok`);
    await expect(plexAdapter.getStreamUrl!(source(), "vod", "12")).rejects.toThrow("Plex item has no playable media part.");
    const transcode = new URL(await plexAdapter.getStreamUrl!(source(), "series", "11", { allowTranscodeFallback: true }));
    expect(`${transcode.origin}${transcode.pathname}`).toBe(`${server.origin}/video/:/transcode/universal/start.m3u8`);
    expect([...transcode.searchParams.keys()].slice(0, 3)).toEqual(["hasMDE", "path", "mediaIndex"]);
    expect(transcode.searchParams.get("path")).toBe("/library/metadata/11");
    expect(transcode.searchParams.get("session")).toBe("orvane-11");
    expect(transcode.searchParams.get("X-Plex-Client-Identifier")).toBe(getPlexClientId());
    expect(transcode.searchParams.get("X-Plex-Token")).toBe("tok");
  });
});
