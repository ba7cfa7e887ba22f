import { act, renderHook, waitFor } from "@testing-library/react";
import { IDBFactory } from "fake-indexeddb";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { backendClient } from "./backendClient.ts";
import { setSourceEnabledOnDevice } from "./deviceSourceSwitch.ts";
import { startBackend, TEST_PASSWORD, type BackendServer } from "../test/backendServer.ts";
import { getCategoryPrefRecords, getCategoryPrefs, getDisplayPrefs } from "./accountPrefs.ts";
import { writeCachedMeta, type Playlist } from "./catalogueCache.ts";
import { getFavoriteIds, toggleFavorite } from "./favorites.ts";
import { usePlaylists } from "./usePlaylists.ts";

let backend: BackendServer;
let userId: string;
let token: string;
let record: Parameters<typeof backendClient.authStore.save>[1];

beforeAll(async () => {
  backend = await startBackend();
  backendClient.baseURL = backend.url;
  await backend.createAccount("lists@example.com");
  const auth = await backendClient.collection("users").authWithPassword("lists@example.com", TEST_PASSWORD);
  userId = auth.record.id;
  token = auth.token;
  record = auth.record;
});
afterAll(() => backend?.stop());

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
  backendClient.baseURL = backend.url;
  backendClient.authStore.save(token, record);
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

const addPlaylist = (name: string) =>
  backendClient.collection("playlists").create({ user: userId, name, url: "http://h/list.m3u", type: "m3u", enabled: true });
const meta = (id: string, name: string, user_id: string | null): Playlist => ({ id, name, url: "u", type: "m3u", enabled: true, user_id });

describe("usePlaylists", () => {
  it("lists the account's playlists and follows this device's switch and the sign-in", async () => {
    const first = await addPlaylist("First");
    const { result } = renderHook(() => usePlaylists());
    expect(result.current.loading).toBe(true);
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.playlists.map((p) => p.name)).toEqual(["First"]);

    act(() => setSourceEnabledOnDevice(first.id, false, userId));
    await waitFor(() => expect(result.current.playlists).toEqual([]));

    act(() => setSourceEnabledOnDevice(first.id, true, userId));
    await waitFor(() => expect(result.current.playlists).toHaveLength(1));
    act(() => backendClient.authStore.clear());
    await waitFor(() => expect(result.current.playlists).toEqual([]));
    expect(result.current.error).toBeNull();
  });

  it("falls back to this user's cached playlists when the backend cannot be reached", async () => {
    await writeCachedMeta("a", meta("a", "Mine", userId));
    await writeCachedMeta("b", meta("b", "Someone else's", "other"));
    await writeCachedMeta("c", { ...meta("c", "Switched off", userId), enabled: false });
    backendClient.baseURL = "http://127.0.0.1:9";
    const { result } = renderHook(() => usePlaylists());
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.playlists.map((p) => p.name)).toEqual(["Mine"]);
    expect(result.current.error).toBeTruthy();
  });

  it("shows no playlists when only another user's are cached", async () => {
    await writeCachedMeta("b", meta("b", "Someone else's", "other"));
    backendClient.baseURL = "http://127.0.0.1:9";
    const { result } = renderHook(() => usePlaylists());
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.playlists).toEqual([]);
    expect(result.current.error).toBeTruthy();
    expect(console.warn).toHaveBeenCalledWith("[usePlaylists] No playlists available");
  });
});

describe("signed-in records", () => {
  it("reads the category and display preferences of one playlist and type, and none signed out", async () => {
    const playlist = await addPlaylist("Prefs");
    const other = await addPlaylist("Other");
    const prefs = backendClient.collection("category_prefs");
    await prefs.create({ user: userId, playlist: playlist.id, type: "vod", category_id: "1", hidden: true, sort_order: 3 });
    await prefs.create({ user: userId, playlist: playlist.id, type: "vod", category_id: "2", hidden: false });
    await prefs.create({ user: userId, playlist: playlist.id, type: "live", category_id: "3", hidden: true });
    await prefs.create({ user: userId, playlist: other.id, type: "vod", category_id: "4", hidden: true });
    expect((await getCategoryPrefRecords(playlist.id, "vod")).map((r) => r.category_id).sort()).toEqual(["1", "2"]);
    expect(await getCategoryPrefs(playlist.id, "vod")).toEqual({
      hiddenCategoryIds: new Set(["1"]),
      sortOrder: new Map([["1", 3], ["2", 0]]),
    });

    expect(await getDisplayPrefs(playlist.id)).toEqual({});
    await backendClient
      .collection("display_prefs")
      .create({ user: userId, playlist: playlist.id, settings: { plexTranscodeFallback: true } });
    expect(await getDisplayPrefs(playlist.id)).toEqual({ plexTranscodeFallback: true });

    backendClient.authStore.clear();
    expect(await getCategoryPrefs(playlist.id, "vod")).toEqual({ hiddenCategoryIds: new Set(), sortOrder: new Map() });
    expect(await getDisplayPrefs(playlist.id)).toEqual({});
    await expect(toggleFavorite(playlist.id, "1", "vod", "Film", "")).rejects.toThrow("Not authenticated");
    expect(await getFavoriteIds(playlist.id)).toEqual(new Set());
  });
});
