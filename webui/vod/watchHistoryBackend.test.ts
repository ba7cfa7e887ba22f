// The watch history sync against the real backend: whatever the backend makes of a play, the
// device keeps its own copy of it, resume point included.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { backendClient } from "../sources/backendClient.ts";
import { startBackend, TEST_PASSWORD, type BackendServer } from "../test/backendServer.ts";
import { getPlaybackState, recordPlaybackProgress, recordPlaybackStart, type PlaybackStartEntry } from "../media/playbackState.ts";
import { recordWatchHistory } from "./watchHistorySync.ts";

type Body = Record<string, unknown>;
interface Snapshot {
  generation: number;
  cleared_at?: string;
  records: Body[];
  tombstones: Body[];
}

let backend: BackendServer;
let accounts = 0;

beforeAll(async () => {
  backend = await startBackend();
}, 30_000);
afterAll(() => backend?.stop());

beforeEach(async () => {
  localStorage.clear();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  backendClient.baseURL = backend.url;
  const email = `history${++accounts}@example.com`;
  await backend.createAccount(email);
  await backendClient.collection("users").authWithPassword(email, TEST_PASSWORD);
}, 30_000);

/** The route called as another device of the same account would. */
const route = <T>(method: "GET" | "POST", body?: Body) => backendClient.send<T>("/api/watch-history", { method, body });
const snapshot = () => route<Snapshot>("GET");
const otherDevice = (operation: string, fields: Body = {}) =>
  route<Body>("POST", {
    mutation_id: crypto.randomUUID(),
    operation,
    generation: 1,
    known_revision: 0,
    session_id: "other-device",
    client_sequence: 1,
    ...fields,
  });

const film = { playlistId: "p1", type: "vod", itemId: "42", title: "Film", thumbnail: "http://img/42.png" };
const bytes = (text: unknown) => new TextEncoder().encode(String(text)).length;
const poster = `data:image/png;base64,${"A".repeat(9_000)}`;

interface Row {
  name: string;
  film?: Partial<PlaybackStartEntry>;
  before?: () => Promise<void>;
  /** What the account holds afterwards. */
  server: (history: Snapshot, sent: PlaybackStartEntry) => void;
}

const rows: Row[] = [
  {
    name: "a title longer than the backend keeps is cut on a character boundary",
    film: { title: "é".repeat(1_500) },
    server: ({ records }) => {
      expect(bytes(records[0]?.title)).toBe(2_048);
      expect(records[0]?.title).toBe("é".repeat(1_024));
    },
  },
  {
    name: "a data: poster longer than the backend keeps is left out there and kept here",
    film: { thumbnail: poster },
    server: ({ records }) => expect(records[0]).toMatchObject({ item_id: "42", thumbnail: null, position_seconds: 2_700 }),
  },
  {
    name: "an item id too long to be a key is refused",
    film: { itemId: "9".repeat(600) },
    server: ({ records }) => expect(records).toEqual([]),
  },
  {
    name: "a body the backend cannot read (400) is dropped",
    before: async () => localStorage.setItem("orvane_watch_history_session", "s".repeat(200)),
    server: ({ records }) => expect(records).toEqual([]),
  },
  {
    name: "a play made after another device cleared the history is sent again under the new generation",
    before: async () => {
      await otherDevice("upsert", { playlist_id: "p1", type: "vod", item_id: "42", title: "Film", last_played_at: "2024-01-01T00:00:00.000Z" });
      await otherDevice("clear");
      const { cleared_at } = await snapshot();
      // The play below must come after the clear by its own time.
      await vi.waitFor(() => expect(Date.now()).toBeGreaterThan(Date.parse(cleared_at!)));
    },
    server: ({ generation, records }) => {
      expect(generation).toBe(2);
      expect(records).toMatchObject([{ item_id: "42", position_seconds: 2_700 }]);
    },
  },
];

describe("a play the backend turns down or cuts", () => {
  it.each(rows)("$name", async (row) => {
    await row.before?.();
    const sent = { ...film, ...row.film };
    recordPlaybackStart(sent);
    const record = recordPlaybackProgress({ ...sent, positionSeconds: 2_700, durationSeconds: 6_000 })!;
    await recordWatchHistory(record, { reason: "start" });

    expect(getPlaybackState(sent.playlistId, sent.type, sent.itemId)).toMatchObject({
      positionSeconds: 2_700,
      status: "in_progress",
      thumbnail: sent.thumbnail,
    });
    const user = backendClient.authStore.record!.id;
    expect(JSON.parse(localStorage.getItem(`orvane_watch_history_sync:${user}`)!).pending).toEqual([]);
    row.server(await snapshot(), sent);
  });

  it("the title after the account's 5,000th takes the place of the one played longest ago", async () => {
    const played = (i: number) => new Date(Date.UTC(2024, 0, 1) + i * 60_000).toISOString();
    // Other devices fill the history; a few requests at a time keep the backend busy.
    for (let i = 0; i < 5_000; i += 50) {
      await Promise.all(
        Array.from({ length: 50 }, (_, j) =>
          otherDevice("upsert", { playlist_id: "p1", type: "vod", item_id: `old-${i + j}`, title: "Old", last_played_at: played(i + j) }),
        ),
      );
    }
    recordPlaybackStart(film);
    const record = recordPlaybackProgress({ ...film, positionSeconds: 2_700, durationSeconds: 6_000 })!;
    await recordWatchHistory(record, { reason: "start" });

    expect(getPlaybackState("p1", "vod", "42")).toMatchObject({ positionSeconds: 2_700 });
    const history = await snapshot();
    expect(history.records).toHaveLength(5_000);
    expect(history.records.find((r) => r.item_id === "42")).toMatchObject({ position_seconds: 2_700 });
    expect(history.tombstones.map((t) => t.item_id)).toEqual(["old-0"]);
  }, 120_000);
});
