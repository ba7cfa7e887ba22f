import { describe, expect, it } from "vitest";
import { initialPlaylistListWork as start, playlistListWork, type PlaylistListEvent, type PlaylistListWork } from "./playlistListWork.ts";
import type { SourceRecord } from "./sourceRecords.ts";

const cable = { id: "a", name: "Cable", type: "m3u" } as SourceRecord;
const loaded: PlaylistListWork = { ...start, sources: [cable], loading: false, loadedOnce: true };
const failing: PlaylistListWork = { ...loaded, error: "Refresh failed" };
const refreshingA: PlaylistListWork = { ...loaded, refreshing: { data: new Set(["a"]), guide: new Set() } };

describe("the playlist list's work", () => {
  it.each<[string, PlaylistListWork, PlaylistListEvent, Partial<PlaylistListWork>]>([
    ["a load clears the error", failing, { type: "load-started" }, { loading: true, error: null }],
    ["a load that succeeds lists its sources", start, { type: "load-succeeded", sources: [cable] }, { sources: [cable], loading: false, loadedOnce: true }],
    ["a failed load keeps the sources it had", { ...loaded, loading: true }, { type: "load-failed", message: "Failed to load playlists" }, { sources: [cable], loading: false, error: "Failed to load playlists" }],
    ["a refresh of one source marks that source", loaded, { type: "refresh-started", kind: "data", id: "a" }, { refreshing: { data: new Set(["a"]), guide: new Set() } }],
    ["the guide of another runs beside it", refreshingA, { type: "refresh-started", kind: "guide", id: "b" }, { refreshing: { data: new Set(["a"]), guide: new Set(["b"]) } }],
    ["its end unmarks it", refreshingA, { type: "refresh-ended", kind: "data", id: "a" }, { refreshing: { data: new Set(), guide: new Set() } }],
    ["its failure is the page's error", refreshingA, { type: "refresh-failed", message: "Cannot reach" }, { error: "Cannot reach" }],
    ["refreshing all the data keeps the last error", failing, { type: "refresh-all-started", kind: "data" }, { refreshingAll: { data: true, guide: false }, error: "Refresh failed" }],
    ["refreshing all the guides clears it", failing, { type: "refresh-all-started", kind: "guide" }, { refreshingAll: { data: false, guide: true }, error: null }],
    ["all the data refreshed counts the sources that failed", { ...failing, refreshingAll: { data: true, guide: false } }, { type: "refresh-all-ended", kind: "data", failed: 1, total: 3 }, { refreshingAll: { data: false, guide: false }, error: "1 of 3 playlists failed to refresh" }],
    ["and so for the guides", { ...loaded, refreshingAll: { data: false, guide: true } }, { type: "refresh-all-ended", kind: "guide", failed: 2, total: 2 }, { refreshingAll: { data: false, guide: false }, error: "2 of 2 playlists failed to refresh EPG" }],
    ["all refreshed without a failure leaves the error as the sources left it", { ...failing, refreshingAll: { data: true, guide: false } }, { type: "refresh-all-ended", kind: "data", failed: 0, total: 3 }, { refreshingAll: { data: false, guide: false }, error: "Refresh failed" }],
  ])("%s", (_name, from, event, expected) => {
    expect(playlistListWork(from, event)).toEqual({ ...from, ...expected });
  });
});
