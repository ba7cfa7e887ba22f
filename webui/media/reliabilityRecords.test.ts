import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

type Module = typeof import("./reliabilityRecords.ts");
let rel: Module;

const DAY = 24 * 60 * 60 * 1000;

function deleteDb(): Promise<void> {
  return new Promise((resolve) => {
    const request = indexedDB.deleteDatabase("orvane-media-reliability");
    request.onsuccess = request.onerror = request.onblocked = () => resolve();
  });
}

function record(key: string, observedAt: number, extra: Record<string, unknown> = {}) {
  return {
    key,
    playlistId: "p1",
    type: "live",
    itemId: key,
    status: "good",
    lastAttemptAt: new Date(observedAt).toISOString(),
    observedAt: new Date(observedAt).toISOString(),
    ...extra,
  };
}

beforeEach(async () => {
  localStorage.clear();
  await deleteDb();
  vi.resetModules();
  rel = await import("./reliabilityRecords.ts");
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("keys", () => {
  it.each([
    [{ playlistId: " p1 ", type: "live", itemId: "stream_42" }, "p1:live:42"],
    [{ playlistId: "p1", type: "live", itemId: "42" }, "p1:live:42"],
    [{ playlistId: "p1", type: "live", itemId: "STREAM_42" }, "p1:live:42"],
    [{ playlistId: "p1", type: "movie", itemId: "stream_42" }, "p1:movie:stream_42"],
    [{ playlistId: "p1", type: "episode", itemId: "e7", parentId: " s3 " }, "p1:episode:s3:e7"],
    [{ playlistId: "p1", type: "episode", itemId: "e7" }, "p1:episode:e7"],
  ] as const)("%o -> %s", (input, key) => {
    expect(rel.reliabilityKey(input)).toBe(key);
  });

  it("refuses an item without identity", () => {
    expect(() => rel.reliabilityKey({ playlistId: "p1", type: "live", itemId: "  " })).toThrow(
      "Media reliability requires playlist and item identity",
    );
  });
});

describe("validation and pruning", () => {
  it("drops unknown and invalid optional fields and refuses broken records", () => {
    const now = Date.now();
    expect(rel.validateRecord(record("a", now, { engine: "vlc", retryCount: -1, bufferingMs: 3, junk: 1 }))).toEqual(
      record("a", now, { bufferingMs: 3 }),
    );
    expect(rel.validateRecord(record("a", Date.now(), { status: "great" }))).toBeNull();
    expect(rel.validateRecord(record("a", Date.now(), { observedAt: "yesterday-ish" }))).toBeNull();
    expect(rel.validateRecord([record("a", Date.now())])).toBeNull();
  });

  it("keeps the 2,000 newest within 30 days; a merge keeps the later observation per key", () => {
    const now = Date.now();
    const many = Array.from({ length: 2001 }, (_, i) => rel.validateRecord(record(`k${i}`, now - i * 1000))!);
    const pruned = rel.pruneRecords(many, now);
    expect(pruned).toHaveLength(2000);
    expect(pruned.some((r) => r.key === "k2000")).toBe(false);
    expect(rel.pruneRecords([rel.validateRecord(record("old", now - 31 * DAY))!], now)).toEqual([]);

    const a = rel.validateRecord(record("x", now - 10, { status: "failed" }))!;
    const b = rel.validateRecord(record("x", now - 10, { status: "good" }))!;
    expect(rel.mergeRecords([[a], [b]], now)[0]!.status).toBe("good");
  });

  it("reads an old record as stale and unknown but keeps its stored status", async () => {
    const saved = await rel.saveReliabilityRecord(record("p1:live:1", Date.now() - 15 * DAY, { status: "failed" }));
    expect(saved?.status).toBe("failed");
    const read = await rel.getReliabilityRecord("p1:live:1");
    expect(read).toMatchObject({ status: "unknown", stale: true });
    vi.resetModules();
    const fresh: Module = await import("./reliabilityRecords.ts");
    const [listed] = await fresh.listReliabilityRecords("p1");
    expect(listed).toMatchObject({ status: "unknown", stale: true });
    expect(await fresh.listReliabilityRecords("other")).toEqual([]);
  });
});

describe("storage", () => {
  it("saves nothing and raises nothing while switched off", async () => {
    localStorage.setItem("orvane_media_reliability_disabled", "true");
    const seen = vi.fn();
    window.addEventListener("orvane-reliability-changed", seen);
    const saved = await rel.saveReliabilityRecord(record("p1:live:1", Date.now()));
    window.removeEventListener("orvane-reliability-changed", seen);
    expect(saved?.key).toBe("p1:live:1");
    expect(seen).not.toHaveBeenCalled();
    localStorage.removeItem("orvane_media_reliability_disabled");
    expect(await rel.getReliabilityRecord("p1:live:1")).toBeNull();
  });

  it("falls back to local storage when the database write fails, and merges it back on the next load", async () => {
    const put = vi.spyOn(IDBObjectStore.prototype, "put").mockImplementation(() => {
      throw new Error("quota");
    });
    const seen: unknown[] = [];
    rel.subscribeReliability((r) => seen.push(r.key));
    await rel.saveReliabilityRecord(record("p1:live:1", Date.now()));
    expect(seen).toEqual(["p1:live:1"]);
    const local = JSON.parse(localStorage.getItem("orvane_media_reliability")!);
    expect(local.map((r: { key: string }) => r.key)).toEqual(["p1:live:1"]);
    put.mockRestore();

    vi.resetModules();
    const fresh: Module = await import("./reliabilityRecords.ts");
    expect((await fresh.getReliabilityRecord("p1:live:1"))?.status).toBe("good");
    // The merged list went back into the database: a load without local storage still finds it.
    localStorage.clear();
    vi.resetModules();
    const again: Module = await import("./reliabilityRecords.ts");
    expect((await again.getReliabilityRecord("p1:live:1"))?.status).toBe("good");
  });

  it("clearing forgets memory, local storage and the database", async () => {
    await rel.saveReliabilityRecord(record("p1:live:1", Date.now()));
    await rel.clearReliabilityRecords();
    expect(await rel.listReliabilityRecords()).toEqual([]);
    vi.resetModules();
    const fresh: Module = await import("./reliabilityRecords.ts");
    expect(await fresh.listReliabilityRecords()).toEqual([]);
  });
});

describe("attempts", () => {
  const input = { playlistId: "p1", type: "live" as const, itemId: "stream_9", engine: "hlsjs" as const, attemptKind: "preview" as const };
  const KEY = "p1:live:9";

  async function flush() {
    for (let i = 0; i < 30; i++) await new Promise((r) => setImmediate(r));
  }

  function savedStatuses(): string[] {
    const statuses: string[] = [];
    rel.subscribeReliability((r) => statuses.push(r.status));
    return statuses;
  }

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance", "Date"] });
  });

  it("a clean quick start commits good 5 s after the start and finishes stable 15 s after its first frame", async () => {
    const saves = savedStatuses();
    const attempt = rel.beginReliabilityAttempt(input);
    expect(rel.beginReliabilityAttempt(input)).toBe(attempt);
    vi.advanceTimersByTime(1000);
    attempt.markFirstFrame();
    vi.advanceTimersByTime(3999);
    await flush();
    expect(saves).toEqual([]);
    vi.advanceTimersByTime(1);
    await flush();
    expect(saves).toEqual(["good"]);
    vi.advanceTimersByTime(11000);
    await flush();
    expect(saves).toEqual(["good", "good"]);
    expect(await rel.getReliabilityRecord(KEY)).toMatchObject({ status: "good", startupMs: 1000, bufferingMs: 0, engine: "hlsjs", attemptKind: "preview" });
    expect(rel.beginReliabilityAttempt(input)).not.toBe(attempt);
  });

  it("a slow start commits degraded at once", async () => {
    const saves = savedStatuses();
    const attempt = rel.beginReliabilityAttempt(input);
    vi.advanceTimersByTime(6000);
    attempt.markFirstFrame();
    vi.advanceTimersByTime(0);
    await flush();
    expect(saves).toEqual(["degraded"]);
  });

  it.each([
    ["closed before the first frame writes nothing", (a: import("./reliabilityRecords.ts").MediaReliabilityAttempt) => a, "close", "unknown", []],
    ["a start failure stays failed with timeout", (a: import("./reliabilityRecords.ts").MediaReliabilityAttempt) => a.markStartupFailed(), "close", "failed", ["failed", "failed"]],
    ["a channel switch after the first frame judges at once", (a: import("./reliabilityRecords.ts").MediaReliabilityAttempt) => a.markFirstFrame(), "channel-switch", "good", ["good"]],
    ["a retry makes it degraded", (a: import("./reliabilityRecords.ts").MediaReliabilityAttempt) => (a.markFirstFrame(), a.markRetry("NETWORK")), "channel-switch", "degraded", ["degraded"]],
    ["a fatal error fails it", (a: import("./reliabilityRecords.ts").MediaReliabilityAttempt) => (a.markFirstFrame(), a.markError("weird")), "fatal-error", "failed", ["failed"]],
    ["closing a played attempt before it is stable decides nothing", (a: import("./reliabilityRecords.ts").MediaReliabilityAttempt) => a.markFirstFrame(), "close", "unknown", []],
  ])("%s", async (_name, act, reason, status, saves) => {
    const seen = savedStatuses();
    const attempt = rel.beginReliabilityAttempt(input);
    act(attempt);
    const result = await attempt.finish(reason);
    await flush();
    expect(result.status).toBe(status);
    expect(await attempt.finish("stable")).toBe(result);
    expect(seen).toEqual(saves);
    if (status === "failed" && reason === "close") expect(result.lastErrorCode).toBe("timeout");
    if (reason === "fatal-error") expect(result).toMatchObject({ lastErrorCode: "unknown", fatalErrors: 1 });
    if (status === "degraded") expect(result).toMatchObject({ retryCount: 1, lastErrorCode: "network" });
  });

  it("long buffering after the first frame makes it degraded and is counted", async () => {
    const attempt = rel.beginReliabilityAttempt(input);
    attempt.noteBufferStart();
    vi.advanceTimersByTime(500);
    attempt.markFirstFrame();
    attempt.noteBufferStart();
    vi.advanceTimersByTime(2500);
    const result = await attempt.finish("channel-switch");
    expect(result).toMatchObject({ status: "degraded", bufferingMs: 2500, bufferingEvents: 1 });
  });

  it("finishing the active attempts writes nothing", async () => {
    const saves = savedStatuses();
    const attempt = rel.beginReliabilityAttempt(input);
    attempt.markFirstFrame();
    rel.finishActiveAttempts();
    vi.advanceTimersByTime(20000);
    await flush();
    expect(saves).toEqual([]);
  });

  it("an external playback is saved as such", async () => {
    const saved = await rel.recordExternalPlayback({ playlistId: "p1", type: "movie", itemId: "m1" });
    expect(saved).toMatchObject({ status: "external", engine: "external", attemptKind: "external", key: "p1:movie:m1" });
  });
});
