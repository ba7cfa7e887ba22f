import type PocketBase from "pocketbase";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { unreachableUrl } from "../test/backendServer.ts";
import { sendJson, startTestServer, type SeenRequest, type TestServer } from "../test/httpServer.ts";
import {
  PLAYBACK_STATE_KEY,
  getEpisodeState,
  getPlaybackState,
  listAllPlaybackStates,
  putEpisodeState,
  putPlaybackState,
  recordPlaybackProgress,
  recordPlaybackStart,
  type PlaybackStateRecord,
} from "../media/playbackState.ts";

type Sync = typeof import("./watchHistorySync.ts");
type Body = Record<string, unknown>;

const film = { playlistId: "p1", type: "vod", itemId: "42", title: "Film" };
const seriesStart = { playlistId: "p1", type: "series", itemId: "7", title: "Show", childId: "e1", childTitle: "Pilot", season: 1, episode: 1 };

/** The watch-history route as the backend answers it, over records kept in memory. */
function historyRoute() {
  const route = {
    generation: 1,
    revision: 0,
    records: new Map<string, Body>(),
    snapshot: undefined as Body | undefined,
    failGet: false,
    failPost: false,
    /** When set, every POST is answered with this status. */
    postStatus: undefined as number | undefined,
    answer: undefined as ((body: Body) => Body) | undefined,
    /** Called with each POST before it is answered. */
    onPost: undefined as (() => Promise<void>) | undefined,
    posts: [] as Body[],
  };
  const handle = async (request: SeenRequest, response: import("node:http").ServerResponse) => {
    if (request.method === "GET") {
      if (route.failGet) return sendJson(response, { message: "down" }, 503);
      return sendJson(response, route.snapshot ?? { generation: route.generation, records: [...route.records.values()], tombstones: [] });
    }
    const body = JSON.parse(request.body) as Body;
    route.posts.push(body);
    await route.onPost?.();
    if (route.failPost) return sendJson(response, { message: "down" }, 503);
    if (route.postStatus) return sendJson(response, { message: "no" }, route.postStatus);
    if (route.answer) return sendJson(response, route.answer(body));
    if (body.operation === "clear") {
      route.generation++;
      route.records.clear();
      return sendJson(response, { generation: route.generation, accepted: true });
    }
    const key = `${body.playlist_id}:${body.type}:${body.item_id}`;
    const record: Body = {
      playlist: body.playlist_id,
      type: body.type,
      item_id: body.item_id,
      title: body.title,
      last_played_at: body.last_played_at,
      status: body.status ?? "",
      position_seconds: body.position_seconds,
      revision: ++route.revision,
      deleted_at: body.operation === "remove" ? "2024-05-01T00:00:00Z" : null,
    };
    if (body.operation === "remove") route.records.delete(key);
    else route.records.set(key, record);
    return sendJson(response, { generation: route.generation, accepted: true, record });
  };
  return { route, handle };
}

const token = (id: string) => `e30.${btoa(JSON.stringify({ id, exp: 4102444800 }))}.sig`;

let server: TestServer;
let route: ReturnType<typeof historyRoute>["route"];
let backend: PocketBase;
let sync: Sync;

function signIn(id: string) {
  backend.authStore.save(token(id), { id } as never);
}
const syncState = (user: string) => JSON.parse(localStorage.getItem(`orvane_watch_history_sync:${user}`) ?? "null");
const gets = () => server.requests.filter((r) => r.method === "GET").length;

beforeEach(async () => {
  localStorage.clear();
  vi.useFakeTimers({ now: new Date("2024-05-01T10:00:00.000Z"), toFake: ["Date"] });
  const history = historyRoute();
  route = history.route;
  server = await startTestServer((request, response) => void history.handle(request, response));
  // A fresh page: new modules, one new client, the throttle and the in-memory sync states empty.
  vi.resetModules();
  backend = (await import("../sources/backendClient.ts")).backendClient;
  backend.baseURL = server.origin;
  sync = await import("./watchHistorySync.ts");
  signIn("u1");
});
afterEach(() => server.close());

describe("queueing", () => {
  it("coalesces progress into one upsert and sends progress at most every five seconds, without the snapshot", async () => {
    route.failPost = true;
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    recordPlaybackStart(film);
    for (let i = 0; i < 10; i++) {
      vi.setSystemTime(new Date("2024-05-01T10:00:00.000Z").getTime() + i * 400);
      const record = recordPlaybackProgress({ ...film, positionSeconds: 100 + i, durationSeconds: 6000 })!;
      await sync.recordWatchHistory(record, { reason: "progress" });
    }
    expect([gets(), route.posts.length]).toEqual([0, 1]);
    const pending = syncState("u1").pending;
    expect(pending).toHaveLength(1);
    expect(pending[0]).toMatchObject({ operation: "upsert", clientSequence: 10, record: { positionSeconds: 109 } });
    expect(warn).toHaveBeenCalledWith("[watch-history] mutation sync failed", expect.anything());
    route.failPost = false;
    await sync.recordWatchHistory(getPlaybackState("p1", "vod", "42")!, { reason: "completion" });
    expect([gets(), route.posts.length]).toEqual([1, 2]);
    expect(syncState("u1").pending).toEqual([]);
  });

  it("sends the record and the episode in the route's fields", async () => {
    const record = recordPlaybackStart(seriesStart);
    await sync.recordWatchHistory(record, { reason: "start" }, getEpisodeState("p1", "7", "e1")!);
    expect(route.posts).toHaveLength(1);
    const { mutation_id, session_id, ...body } = route.posts[0]!;
    expect(mutation_id).toMatch(/^[0-9a-f-]{36}$/);
    expect(session_id).toBe(localStorage.getItem("orvane_watch_history_session"));
    expect(body).toEqual({
      operation: "upsert",
      generation: 1,
      known_revision: 0,
      client_sequence: 1,
      playlist_id: "p1",
      type: "series",
      item_id: "7",
      title: "Show",
      thumbnail: "",
      child_id: "e1",
      child_title: "Pilot",
      season: 1,
      episode: 1,
      position_seconds: null,
      duration_seconds: null,
      status: "in_progress",
      completed_at: null,
      last_played_at: "2024-05-01T10:00:00.000Z",
      episode_state: {
        episode_id: "e1",
        title: "Pilot",
        thumbnail: "",
        season: 1,
        episode: 1,
        status: "in_progress",
        completed_at: null,
        position_seconds: null,
        duration_seconds: null,
        last_played_at: "2024-05-01T10:00:00.000Z",
      },
    });
    expect(syncState("u1")).toMatchObject({ pending: [], revisions: { "p1:series:7": 1 } });
  });

  it("starts afresh once clearing the device's data removed the stored queue", async () => {
    route.failGet = true;
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await sync.recordWatchHistory(recordPlaybackStart(film), { reason: "start" });
    expect(syncState("u1").pending).toHaveLength(1);
    localStorage.removeItem("orvane_watch_history_sync:u1");
    await sync.recordWatchHistory(recordPlaybackStart({ ...film, itemId: "43" }), { reason: "start" });
    expect(syncState("u1").pending.map((mutation: { key: { itemId: string } }) => mutation.key.itemId)).toEqual(["43"]);
  });

  it("keeps local changes local without an account", async () => {
    backend.authStore.clear();
    const updated = vi.fn();
    window.addEventListener("orvane-watch-history-updated", updated);
    await sync.recordWatchHistory(recordPlaybackStart(film), { reason: "start" });
    await sync.removeWatchHistoryItem(film);
    expect(await sync.clearWatchHistory()).toBe(false);
    expect(updated).toHaveBeenCalledTimes(2);
    expect(server.requests).toHaveLength(0);
    window.removeEventListener("orvane-watch-history-updated", updated);
  });
});

describe("merging the account's snapshot", () => {
  const local = (itemId: string): PlaybackStateRecord => ({ ...film, itemId, lastPlayedAt: "2024-04-01T00:00:00.000Z" });

  it("removes what the snapshot lacks once the account's history was cleared elsewhere", async () => {
    putPlaybackState(local("1"));
    route.generation = 5;
    await sync.syncWatchHistory();
    expect(listAllPlaybackStates()).toEqual([]);
    expect(route.posts).toEqual([]);
    expect(syncState("u1").generation).toBe(5);
  });

  it("uploads what the snapshot lacks while the generation stands", async () => {
    putPlaybackState(local("1"));
    await sync.syncWatchHistory();
    expect(route.posts.map((post) => [post.operation, post.item_id])).toEqual([["upsert", "1"]]);
    expect(route.records.has("p1:vod:1")).toBe(true);
  });

  it("applies tombstones, except to a record with a change still queued", async () => {
    recordPlaybackStart(seriesStart);
    putPlaybackState(local("9"));
    const tombstone = (item_id: string, type: string) => ({ playlist: "p1", type, item_id, revision: 3, deleted_at: "2024-05-02T00:00:00Z" });
    route.snapshot = { generation: 1, records: [], tombstones: [tombstone("7", "series"), tombstone("9", "vod")] };
    route.failPost = true;
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await sync.recordWatchHistory(getPlaybackState("p1", "vod", "9")!, { reason: "start" });
    // The queued upsert protects film 9; the series has no change queued and goes with its episodes.
    expect(getPlaybackState("p1", "vod", "9")).not.toBeNull();
    expect(getPlaybackState("p1", "series", "7")).toBeNull();
    expect(getEpisodeState("p1", "7", "e1")).toBeNull();
    expect(syncState("u1").revisions).toEqual({ "p1:series:7": 3, "p1:vod:9": 3 });
  });

  it("leaves episode states alone when the snapshot has no episode lists", async () => {
    putPlaybackState({ ...local("7"), type: "series" });
    const episode = { playlistId: "p1", seriesId: "7", episodeId: "e2", title: "E2", season: 1, episode: 2, lastPlayedAt: "x" };
    putEpisodeState(episode);
    route.snapshot = { generation: 1, records: [{ playlist: "p1", type: "series", item_id: "7", title: "Show", revision: 1 }] };
    await sync.syncWatchHistory();
    expect(getEpisodeState("p1", "7", "e2")).toEqual(episode);
    route.snapshot = { ...route.snapshot, generation: 2, episodes: [] };
    await sync.syncWatchHistory();
    expect(getEpisodeState("p1", "7", "e2")).toBeNull();
  });

  it("keeps a later local play over the account's older copy and sends it up; an earlier one takes the account's", async () => {
    putPlaybackState({ ...local("1"), lastPlayedAt: "2024-04-10T00:00:00.000Z", positionSeconds: 300 });
    putPlaybackState({ ...local("2"), positionSeconds: 100 });
    putPlaybackState({ ...local("7"), type: "series", lastPlayedAt: "2024-04-10T00:00:00.000Z", childId: "e1" });
    const episode = { playlistId: "p1", seriesId: "7", episodeId: "e1", title: "E1", season: 1, episode: 1 };
    putEpisodeState({ ...episode, lastPlayedAt: "2024-04-10T00:00:00.000Z", positionSeconds: 200 });
    const server = (item_id: string, played: string, position: number, revision: number) => ({
      playlist: "p1", type: "vod", item_id, title: "Film", last_played_at: played, position_seconds: position, revision, deleted_at: null,
    });
    route.snapshot = {
      generation: 1,
      records: [
        server("1", "2024-04-05T00:00:00Z", 50, 4),
        server("2", "2024-04-05T00:00:00Z", 900, 5),
        { ...server("7", "2024-04-10T00:00:00.000Z", 0, 6), type: "series", child_id: "e1" },
      ],
      tombstones: [],
      episodes: [{ playlist: "p1", series_id: "7", episode_id: "e1", title: "E1", season: 1, episode: 1, last_played_at: "2024-04-06T00:00:00Z", position_seconds: 20, revision: 7, deleted_at: null }],
      episode_tombstones: [],
    };
    await sync.syncWatchHistory();
    expect(getPlaybackState("p1", "vod", "1")).toMatchObject({ positionSeconds: 300 });
    expect(getPlaybackState("p1", "vod", "2")).toMatchObject({ positionSeconds: 900 });
    expect(getEpisodeState("p1", "7", "e1")).toMatchObject({ positionSeconds: 200 });
    expect(route.posts.map((post) => [post.item_id, post.known_revision, (post.episode_state as Body | undefined)?.position_seconds])).toEqual([
      ["1", 4, undefined],
      ["7", 6, 200],
    ]);
  });

  it("applies a whole snapshot with one read and one write of each table", async () => {
    const played = (i: number) => new Date(Date.UTC(2024, 3, 1) + i * 60_000).toISOString();
    for (let i = 0; i < 300; i++) putPlaybackState({ ...local(String(i)), lastPlayedAt: played(i) });
    route.snapshot = {
      generation: 1,
      records: Array.from({ length: 250 }, (_, i) => ({ playlist: "p1", type: "vod", item_id: String(i), title: `Server ${i}`, last_played_at: played(i + 1), revision: i + 1 })),
      tombstones: Array.from({ length: 50 }, (_, i) => ({ playlist: "p1", type: "vod", item_id: String(250 + i), revision: 300 + i, deleted_at: played(400) })),
    };
    const reads = vi.spyOn(Storage.prototype, "getItem");
    const writes = vi.spyOn(Storage.prototype, "setItem");
    await sync.syncWatchHistory();
    const ofTable = (spy: typeof reads | typeof writes) => spy.mock.calls.filter(([key]) => key === PLAYBACK_STATE_KEY).length;
    expect([ofTable(reads), ofTable(writes)]).toEqual([1, 1]);
    expect(listAllPlaybackStates()).toHaveLength(250);
    expect(getPlaybackState("p1", "vod", "3")?.title).toBe("Server 3");
    expect(route.posts).toEqual([]);
  });

  it("clears the local state before a different account's first snapshot", async () => {
    await sync.syncWatchHistory();
    putPlaybackState(local("1"));
    signIn("u2");
    await sync.syncWatchHistory();
    expect(listAllPlaybackStates()).toEqual([]);
    expect(route.posts).toEqual([]);
    expect(localStorage.getItem("orvane_watch_history_active_user")).toBe("u2");
  });
});

describe("sending the queue", () => {
  it("keeps a clear queued offline and sends it, before later changes, at the next sync", async () => {
    route.records.set("p1:vod:1", { playlist: "p1", type: "vod", item_id: "1", title: "Old", revision: 1 });
    route.failGet = true;
    vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(await sync.clearWatchHistory()).toBe(false);
    expect(syncState("u1")).toMatchObject({ generation: 2, pending: [{ operation: "clear", generation: 1 }] });
    route.failGet = false;
    await sync.recordWatchHistory(recordPlaybackStart(film), { reason: "start" });
    // The snapshot still held the old record; with the clear pending it was not applied.
    expect(getPlaybackState("p1", "vod", "1")).toBeNull();
    expect(route.posts.map((post) => post.operation)).toEqual(["clear", "upsert"]);
    expect(syncState("u1").pending).toEqual([]);
    expect(await sync.clearWatchHistory()).toBe(true);
  });

  it("keeps the local copy of a record refused without the server's, and applies no refusal over a newer change", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    route.answer = () => ({ generation: 1, accepted: false, reason: "invalid_value" });
    await sync.recordWatchHistory(recordPlaybackStart(film), { reason: "start" });
    expect(getPlaybackState("p1", "vod", "42")).not.toBeNull();
    expect(syncState("u1").pending).toEqual([]);
    expect(warn).toHaveBeenCalledWith("[watch-history] mutation refused", "invalid_value", "p1:vod:42");

    let releasePost!: () => void;
    route.onPost = () => new Promise<void>((resolve) => (releasePost = resolve));
    const first = sync.recordWatchHistory(recordPlaybackStart(film), { reason: "start" });
    await vi.waitFor(() => expect(route.posts).toHaveLength(2));
    // A reset queued while the upsert is on its way is newer: the refusal must not remove the record.
    const reset = sync.resetWatchHistoryItem(film);
    route.onPost = undefined;
    releasePost();
    await Promise.all([first, reset]);
    expect(getPlaybackState("p1", "vod", "42")).not.toBeNull();
    expect(syncState("u1").pending).toMatchObject([{ operation: "reset" }]);
  });

  it("sends a play made after a clear again under the new generation, and lets the clear take an earlier one", async () => {
    const clearedAt = "2024-05-01T10:00:00.000Z";
    route.answer = (body) =>
      body.generation === 1
        ? { generation: 2, accepted: false, reason: "stale_generation", cleared_at: clearedAt }
        : { generation: 2, accepted: true, record: { playlist: "p1", type: "vod", item_id: body.item_id, title: "Film", last_played_at: body.last_played_at, revision: 9, deleted_at: null } };
    // Both plays were queued offline, before this device learnt of the clear.
    vi.spyOn(console, "warn").mockImplementation(() => {});
    route.failGet = true;
    vi.setSystemTime(new Date("2024-05-01T09:00:00.000Z"));
    await sync.recordWatchHistory(recordPlaybackStart(film), { reason: "start" });
    vi.setSystemTime(new Date("2024-05-01T11:00:00.000Z"));
    const later = { ...film, itemId: "43" };
    await sync.recordWatchHistory(recordPlaybackStart(later), { reason: "start" });
    route.failGet = false;
    await sync.syncWatchHistory();
    expect(getPlaybackState("p1", "vod", "42")).toBeNull();
    expect(getPlaybackState("p1", "vod", "43")).not.toBeNull();
    expect(route.posts.map((post) => [post.item_id, post.generation])).toEqual([
      ["42", 1],
      ["43", 1],
      ["43", 2],
    ]);
    expect(syncState("u1").pending).toEqual([]);
  });

  it.each([
    [400, "dropped"],
    [404, "dropped"],
    [409, "dropped"],
    [413, "dropped"],
    [422, "dropped"],
    [401, "kept"],
    [429, "kept"],
    [500, "kept"],
    [503, "kept"],
    [0, "kept"],
  ] as const)("a mutation answered with status %s is %s, and the local copy stays", async (status, fate) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    route.failGet = true;
    const second = { ...film, itemId: "43" };
    await sync.recordWatchHistory(recordPlaybackStart(film), { reason: "start" });
    await sync.recordWatchHistory(recordPlaybackStart(second), { reason: "start" });
    // The network failing (status 0): nothing listens where the backend was.
    if (status === 0) backend.baseURL = await unreachableUrl();
    else route.postStatus = status;
    await sync.recordWatchHistory(recordPlaybackProgress({ ...second, positionSeconds: 300, durationSeconds: 6000 })!, { reason: "progress" });
    expect(getPlaybackState("p1", "vod", "42")).not.toBeNull();
    expect(getPlaybackState("p1", "vod", "43")).toMatchObject({ positionSeconds: 300 });
    // A dropped mutation no longer holds up the ones after it.
    const sent = fate === "dropped" ? 2 : status === 0 ? 0 : 1;
    expect([route.posts.length, syncState("u1").pending.length]).toEqual([sent, fate === "dropped" ? 0 : 2]);
  });

  it("sends a change queued during a sync at the next sync, in order", async () => {
    let releasePost!: () => void;
    route.onPost = () => new Promise<void>((resolve) => (releasePost = resolve));
    const running = sync.recordWatchHistory(recordPlaybackStart(film), { reason: "start" });
    await vi.waitFor(() => expect(route.posts).toHaveLength(1));
    const record = recordPlaybackProgress({ ...film, positionSeconds: 300, durationSeconds: 6000 })!;
    // Joins the running sync, which sends only what it found at its start.
    const joined = sync.recordWatchHistory(record, { reason: "progress" });
    route.onPost = undefined;
    releasePost();
    await Promise.all([running, joined]);
    expect(route.posts).toHaveLength(1);
    expect(syncState("u1").pending).toMatchObject([{ operation: "upsert", record: { positionSeconds: 300 } }]);
    await sync.syncWatchHistory();
    expect(route.posts.map((post) => post.position_seconds)).toEqual([null, 300]);
    expect(getPlaybackState("p1", "vod", "42")).toMatchObject({ positionSeconds: 300 });
  });
});
