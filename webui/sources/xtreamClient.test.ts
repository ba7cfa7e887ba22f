import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { FakeWorker, registerWorkerScript } from "../test/fakeWorker.ts";
import { removeFakeShell } from "../test/fakeShell.ts";
import { handleFetchUrl } from "../test/fakeFetchUrl.ts";
import { sendJson, startTestServer, type TestServer } from "../test/httpServer.ts";
import { ConnectionLimiter } from "./connectionLimiter.ts";
import type { FetchProgress } from "./providerAdapter.ts";
import { xtreamAdapter } from "./xtreamAdapter.ts";
import { isXtreamAuthError, xtreamFetchAll, xtreamSignIn } from "./xtreamClient.ts";

const active = { user_info: { auth: 1, status: "Active", exp_date: "1735689600", max_connections: 0, active_cons: "0" } };

// The user name picks the server's behaviour; the answers show the edge cases of real servers.
const signInAnswers: Record<string, (send: (status: number, body: string) => void) => void> = {
  ok: (send) => send(200, JSON.stringify(active)),
  auth0: (send) => send(200, '{"user_info":{"auth":0}}'),
  authFalse: (send) => send(200, '{"user_info":{"auth":"false"}}'),
  noStatus: (send) => send(200, '{"user_info":{"auth":1}}'),
  emptyStatus: (send) => send(200, '{"user_info":{"auth":1,"status":""}}'),
  expired: (send) => send(200, '{"user_info":{"auth":1,"status":"Expired"}}'),
  noUser: (send) => send(200, '{"server_info":{}}'),
  bom: (send) => send(200, "\uFEFF" + JSON.stringify(active)),
  html: (send) => send(200, "<html>login</html>"),
  down: (send) => send(503, "busy"),
  forever: (send) => send(200, JSON.stringify({ user_info: { ...active.user_info, exp_date: "99999999999999" } })),
};

const lists: Record<string, unknown> = {
  get_live_categories: [{ category_id: "1", category_name: "News", parent_id: 0 }],
  get_vod_categories: [{ category_id: "2", category_name: "Films" }],
  get_series_categories: [{ category_id: "3", category_name: "Shows" }],
  get_live_streams: [{ stream_id: 10, name: "One", category_id: "1" }, { stream_id: 11, name: "Two", category_id: "1" }],
  get_vod_streams: [],
  get_series: [{ series_id: 30, name: "Show" }],
  get_vod_info: { info: { plot: "A plot", duration_secs: 5400 }, movie_data: { stream_id: 5, name: "Film" } },
  get_series_info: [],
};

const bigList = Array.from({ length: 5_000 }, (_, i) => ({ stream_id: i, name: `Channel ${i}` }));

let server: TestServer;
beforeAll(async () => {
  server = await startTestServer((request, response) => {
    const url = new URL(request.url, "http://x");
    if (url.pathname !== "/player_api.php") return void response.writeHead(404).end();
    const user = url.searchParams.get("username") ?? "";
    const action = url.searchParams.get("action");
    if (action === null) {
      const answer = signInAnswers[user] ?? signInAnswers.ok!;
      return answer((status, body) => response.writeHead(status).end(body));
    }
    if (user === "rejected") return sendJson(response, { user_info: { auth: 0 } });
    if (user === "busy") return sendJson(response, { error: "Too many connections" });
    if (user === "portal") return void response.writeHead(200, { "Content-Type": "text/html" }).end("<html><body>Sign in</body></html>");
    if (user === "nullList") return void response.writeHead(200).end("null");
    if (user === "bigList") return sendJson(response, bigList);
    if (user === "bomList") return void response.writeHead(200).end("\uFEFF" + JSON.stringify(lists[action]));
    if (user === "seriesDown" && action === "get_series") return void response.writeHead(500).end();
    if (user === "noSeriesCategories" && action === "get_series_categories") return void response.writeHead(502).end();
    if (action === "get_series_info" && url.searchParams.get("series_id") === "500") return void response.writeHead(500).end();
    sendJson(response, lists[action] ?? []);
  });
});
afterAll(() => server.close());

const source = (username: string, password = "p", url = server.origin) => ({ url, username, password });

describe("Xtream sign-in", () => {
  it.each([
    ["auth0", "Invalid Xtream Codes credentials. Authentication failed."],
    ["authFalse", "Invalid Xtream Codes credentials. Authentication failed."],
    ["noUser", "Invalid Xtream Codes credentials. Authentication failed."],
    ["expired", "Xtream Codes account is not active. Status: Expired"],
    ["html", "Xtream server returned an invalid response. Verify the server URL and port."],
    ["down", "Xtream Codes server returned HTTP 503. Authentication failed."],
  ])("%s fails with %j", async (user, message) => {
    removeFakeShell();
    await expect(xtreamSignIn(server.origin, user, "p")).rejects.toThrow(message);
  });

  it("marks rejected credentials as XtreamAuthError and lets accounts without a status in", async () => {
    removeFakeShell();
    await expect(xtreamSignIn(server.origin, "auth0", "p")).rejects.toSatisfy(isXtreamAuthError);
    for (const user of ["noStatus", "emptyStatus", "bom"]) {
      await expect(xtreamSignIn(server.origin, user, "p")).resolves.toHaveProperty("user_info");
    }
  });

  it("inside the shell reports any unsuccessful answer or failed request as unreachable", async () => {
    handleFetchUrl(fakeShell);
    const unreachable = "Cannot reach Xtream Codes server. Check server URL, username, or password and try again.";
    await expect(xtreamSignIn(server.origin, "down", "p")).rejects.toThrow(unreachable);
    await expect(xtreamSignIn("http://127.0.0.1:1", "ok", "p")).rejects.toThrow(unreachable);
    await expect(xtreamSignIn(server.origin, "ok", "p")).resolves.toEqual(active);
  });

  it("sends credentials percent-encoded to the server base's player_api.php, whatever path was typed", async () => {
    removeFakeShell();
    await xtreamSignIn(`${server.origin}/some/path/`, "ok", "a b/&");
    expect(server.requests.at(-1)?.url).toBe("/player_api.php?username=ok&password=a%20b%2F%26");
    await xtreamAdapter.fetchCategories!(source("ok", "a b/&", `${server.origin}/some/path/`), "live");
    expect(server.requests.at(-1)?.url).toBe("/player_api.php?username=ok&password=a+b%2F%26&action=get_live_categories");
  });
});

describe("Xtream adapter", () => {
  it("validates with the account summary; counts that cannot be had are null", async () => {
    removeFakeShell();
    await expect(xtreamAdapter.validate(source("seriesDown"))).resolves.toEqual({
      metadata: { expires: "2025-01-01T00:00:00.000Z", max_streams: null, current_streams: 0, channels: 2, movies: 0, series: null },
    });
    await expect(xtreamAdapter.validate(source("ok", ""))).rejects.toThrow("Missing Xtream credentials");
  });

  it("reads lists: arrays as they are, a real empty list as empty, rejected credentials as XtreamAuthError", async () => {
    handleFetchUrl(fakeShell);
    await expect(xtreamAdapter.fetchOne(source("ok"), "live")).resolves.toEqual({
      categories: lists.get_live_categories,
      streams: lists.get_live_streams,
    });
    await expect(xtreamAdapter.fetchOne(source("ok"), "vod")).resolves.toEqual({ categories: lists.get_vod_categories, streams: [] });
    await expect(xtreamAdapter.fetchCategories!(source("rejected"), "vod")).rejects.toSatisfy(isXtreamAuthError);
    // A byte-order mark does not hide a list: the response's text decoding drops it.
    await expect(xtreamAdapter.fetchCategories!(source("bomList"), "live")).resolves.toEqual(lists.get_live_categories);
  });

  it.each([
    ["an error object", "busy"],
    ["an HTML page", "portal"],
    ["a JSON null", "nullList"],
  ])("fails a list answered with %s, in the shell and in a browser, and the whole fetch with it", async (_form, user) => {
    const invalid = "Xtream server returned an invalid response. Verify the server URL and port.";
    handleFetchUrl(fakeShell);
    await expect(xtreamAdapter.fetchOne(source(user), "live")).rejects.toThrow(invalid);
    removeFakeShell();
    await expect(xtreamAdapter.fetchCategories!(source(user), "series")).rejects.toThrow(invalid);
    await expect(xtreamAdapter.fetchAll(source(user))).rejects.toThrow(invalid);
  });

  it("takes an expiry past what a date holds as unknown", async () => {
    removeFakeShell();
    await expect(xtreamAdapter.validate(source("forever"))).resolves.toMatchObject({ metadata: { expires: null, channels: 2 } });
  });

  it("parses large lists in the worker and lets its time-out through", async () => {
    removeFakeShell();
    await expect(xtreamAdapter.fetchCategories!(source("bigList"), "live")).resolves.toHaveLength(5_000);
    expect(FakeWorker.instances).toHaveLength(1);

    registerWorkerScript("json-parse-worker", () => {});
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const read = xtreamAdapter.fetchCategories!(source("bigList"), "live");
    const failed = expect(read).rejects.toThrow("JSON parse worker timed out");
    await vi.waitFor(() => expect(FakeWorker.instances).toHaveLength(2), { interval: 1 });
    await vi.advanceTimersByTimeAsync(30_000);
    await failed;
  });

  it("names the failed action of an unsuccessful list in a browser", async () => {
    removeFakeShell();
    await expect(xtreamAdapter.fetchCategory!(source("seriesDown"), "series", "3")).rejects.toThrow("HTTP 500 fetching get_series");
    expect(server.requests.at(-2)?.url).toContain("action=get_series_categories");
  });

  it("asks one category's items by id, and reads series for an unknown type", async () => {
    removeFakeShell();
    await xtreamAdapter.fetchCategory!(source("ok"), "live", 7);
    expect(server.requests.at(-1)?.url).toBe("/player_api.php?username=ok&password=p&action=get_live_streams&category_id=7");
    await expect(xtreamAdapter.fetchCategories!(source("ok"), "episodes")).resolves.toEqual([]);
    await expect(xtreamAdapter.fetchOne(source("ok"), "episodes")).resolves.toEqual({
      categories: lists.get_series_categories,
      streams: lists.get_series,
    });
  });

  it("answers film details through the normaliser and series info as the server's object", async () => {
    removeFakeShell();
    await expect(xtreamAdapter.getMovieDetails!(source("ok"), 5)).resolves.toEqual({
      stream_id: 5,
      name: "Film",
      category_id: "",
      plot: "A plot",
      episode_run_time: "1h 30m",
    });
    expect(server.requests.at(-1)?.url).toContain("action=get_vod_info&vod_id=5");
    await expect(xtreamAdapter.getSeriesInfo!(source("ok"), 9)).resolves.toEqual({ episodes: {} });
    await expect(xtreamAdapter.getSeriesInfo!(source("ok"), 500)).rejects.toThrow("HTTP 500 fetching get_series_info");
  });

  it("fetches everything in order, and fails a section of its own when one of its lists fails", async () => {
    removeFakeShell();
    const steps: FetchProgress[] = [];
    const result = await xtreamAdapter.fetchAll(source("ok"), (p) => steps.push(p));
    expect(result).toEqual({
      data: {
        live: { categories: lists.get_live_categories, streams: lists.get_live_streams },
        vod: { categories: lists.get_vod_categories, streams: [] },
        series: { categories: lists.get_series_categories, streams: lists.get_series },
      },
      types: ["live", "vod", "series"],
    });
    expect(steps.map((p) => `${p.step}:${p.progress}`)).toEqual([
      "categories:0", "categories:1", "live:0", "live:1", "vod:0", "vod:1", "series:0", "series:1", "done:1",
    ]);
    const actions = server.requests.slice(-6).map((r) => new URL(r.url, "http://x").searchParams.get("action"));
    expect(actions.slice(3)).toEqual(["get_live_streams", "get_vod_streams", "get_series"]);
    const failedSeries = (message: string) => ({ categories: [], streams: [], failure: new Error(message) });
    const seriesDown = await xtreamFetchAll(server.origin, "seriesDown", "p");
    expect(seriesDown.series).toEqual(failedSeries("HTTP 500 fetching get_series"));
    expect(seriesDown.live.streams).toEqual(lists.get_live_streams);
    server.requests.length = 0;
    const noSeriesCategories = await xtreamAdapter.fetchAll(source("noSeriesCategories"));
    expect(noSeriesCategories.data.series).toEqual(failedSeries("HTTP 502 fetching get_series_categories"));
    expect(noSeriesCategories.data.vod.categories).toEqual(lists.get_vod_categories);
    // A section whose categories failed is not asked for its items.
    expect(server.requests.map((r) => new URL(r.url, "http://x").searchParams.get("action"))).not.toContain("get_series");
  });

  it.each([
    ["busy", "Xtream server returned an invalid response. Verify the server URL and port."],
    ["rejected", "Invalid Xtream Codes credentials. Authentication failed."],
  ])("fails as a whole when every section of user %s fails, with the first failure", async (user, message) => {
    removeFakeShell();
    await expect(xtreamAdapter.fetchAll(source(user))).rejects.toThrow(message);
  });
});

describe("ConnectionLimiter", () => {
  it("lets the limit through, queues the rest in order and hands a released slot on", async () => {
    const limiter = new ConnectionLimiter(0);
    expect(limiter.maxConcurrent).toBe(1);
    const order: number[] = [];
    await limiter.acquire();
    const second = limiter.acquire().then(() => order.push(2));
    const third = limiter.acquire().then(() => order.push(3));
    expect(limiter.resolveQueue).toHaveLength(2);
    limiter.release();
    await second;
    expect([limiter.activeConnections, order]).toEqual([1, [2]]);
    limiter.release();
    await third;
    limiter.release();
    expect([limiter.activeConnections, order]).toEqual([0, [2, 3]]);
  });
});
