// Times a full watch-history sync (snapshot fetched and merged) and a progress sync (one queued
// upsert sent) for accounts of 500, 2,000 and 5,000 titles, beside one read and one write of the
// local table, which is the least a change of the watch state costs. A sync that grows faster than
// the table, or a progress sync that grows at all beyond it, shows here.
import { afterAll, beforeAll, it } from "vitest";
import { backendClient } from "../sources/backendClient.ts";
import { sendJson, startTestServer, type TestServer } from "../test/httpServer.ts";
import { PLAYBACK_STATE_KEY, type PlaybackStateRecord } from "../media/playbackState.ts";
import { recordWatchHistory, syncWatchHistory } from "../vod/watchHistorySync.ts";

const SIZES = [500, 2_000, 5_000];
const RUNS = 5;
type Body = Record<string, unknown>;

let server: TestServer;
let snapshot: Body = {};
let revision = 0;

beforeAll(async () => {
  server = await startTestServer((request, response) => {
    if (request.method === "GET") return sendJson(response, snapshot);
    const body = JSON.parse(request.body) as Body;
    const record = {
      playlist: body.playlist_id,
      type: body.type,
      item_id: body.item_id,
      title: body.title,
      thumbnail: body.thumbnail,
      last_played_at: body.last_played_at,
      status: body.status,
      position_seconds: body.position_seconds,
      duration_seconds: body.duration_seconds,
      revision: ++revision,
      deleted_at: null,
    };
    sendJson(response, { generation: 1, accepted: true, record });
  });
  backendClient.baseURL = server.origin;
  const token = `e30.${btoa(JSON.stringify({ id: "bench", exp: 4102444800 }))}.sig`;
  backendClient.authStore.save(token, { id: "bench" } as never);
});
afterAll(() => server.close());

const played = (minutes: number) => new Date(Date.UTC(2025, 0, 1) + minutes * 60_000).toISOString();
const title = (i: number) => ({
  playlistId: "p1",
  type: "vod",
  itemId: String(i),
  title: `A film of some length, number ${i}`,
  thumbnail: `http://images.example/posters/${i}.jpg`,
});
const localRecord = (i: number, minutes: number): PlaybackStateRecord => ({
  ...title(i),
  lastPlayedAt: played(minutes),
  status: "in_progress",
  positionSeconds: 600 + i,
  durationSeconds: 6_000,
});
const serverRecord = (i: number, minutes: number): Body => ({
  playlist: "p1",
  type: "vod",
  item_id: String(i),
  title: `A film of some length, number ${i}`,
  thumbnail: `http://images.example/posters/${i}.jpg`,
  last_played_at: played(minutes),
  status: "in_progress",
  position_seconds: 900 + i,
  duration_seconds: 6_000,
  child_id: "",
  child_title: "",
  season: null,
  episode: null,
  completed_at: null,
  revision: ++revision,
  deleted_at: null,
});

/** Every local record older than the account's: the merge replaces each of them. */
function seed(size: number): void {
  localStorage.clear();
  const table: Record<string, PlaybackStateRecord> = {};
  for (let i = 0; i < size; i++) table[`p1:vod:${i}`] = localRecord(i, i);
  localStorage.setItem(PLAYBACK_STATE_KEY, JSON.stringify(table));
  snapshot = {
    generation: 1,
    records: Array.from({ length: size }, (_, i) => serverRecord(i, i + 1)),
    tombstones: [],
    episodes: [],
    episode_tombstones: [],
  };
}

async function median(run: () => Promise<void> | void, before: () => void = () => {}): Promise<number> {
  const times: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    before();
    const start = performance.now();
    await run();
    times.push(performance.now() - start);
  }
  return times.sort((a, b) => a - b)[Math.floor(RUNS / 2)]!;
}

it("watch history sync against the size of the account", async () => {
  const rows: string[][] = [["titles", "full sync", "progress sync", "table read", "table write", "full sync / title", "progress / (read + write)"]];
  let progressItem = 0;
  for (const size of SIZES) {
    const full = await median(() => syncWatchHistory(), () => seed(size));
    // A different title each time, so the per-title throttle never holds a send back.
    const progress = await median(() => {
      const i = progressItem++ % size;
      return recordWatchHistory({ ...localRecord(i, size + progressItem), positionSeconds: 1_234 }, { reason: "progress" });
    });
    const read = await median(() => void JSON.parse(localStorage.getItem(PLAYBACK_STATE_KEY) ?? "{}"));
    const table = JSON.parse(localStorage.getItem(PLAYBACK_STATE_KEY) ?? "{}") as object;
    const write = await median(() => localStorage.setItem(PLAYBACK_STATE_KEY, JSON.stringify(table)));
    const ms = (value: number) => `${value.toFixed(1)} ms`;
    rows.push([
      String(size),
      ms(full),
      ms(progress),
      ms(read),
      ms(write),
      `${((full / size) * 1000).toFixed(1)} µs`,
      (progress / (read + write)).toFixed(1),
    ]);
  }
  const widths = rows[0]!.map((_, column) => Math.max(...rows.map((row) => row[column]!.length)));
  console.log("\nwatch history sync in jsdom (median of %d runs)", RUNS);
  for (const row of rows) console.log(row.map((cell, column) => cell.padStart(widths[column]!)).join("  "));
});
