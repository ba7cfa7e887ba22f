import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { backendClient } from "../sources/backendClient.ts";
import { readSavedAppState } from "../sources/savedAppState.ts";
import { getFavoriteIds, toggleFavorite } from "../sources/favorites.ts";
import { usePlaylists } from "../sources/usePlaylists.ts";
import { channelItemId, type LiveStream } from "../media/liveCatalogue.ts";
import { useProviderData, type BackgroundTask } from "./useProviderData.ts";

export const FAVORITES_CHANGED_EVENT = "orvane-favorites-changed";
const CLOCK_MS = 60_000;

function accountSignature(): string {
  const { authStore } = backendClient;
  return authStore.token || authStore.record?.id || "signed-out";
}

/** A date that follows the clock by the minute and whenever the page comes back into view. */
function useCurrentTime(): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const tick = () => setNow(new Date());
    const timer = setInterval(tick, CLOCK_MS);
    document.addEventListener("visibilitychange", tick);
    window.addEventListener("focus", tick);
    window.addEventListener("pageshow", tick);
    return () => {
      clearInterval(timer);
      document.removeEventListener("visibilitychange", tick);
      window.removeEventListener("focus", tick);
      window.removeEventListener("pageshow", tick);
    };
  }, []);
  return now;
}

export function useAppData() {
  const { playlists, loading: playlistsLoading, sync } = usePlaylists();
  const provider = useProviderData(playlists);
  const currentTime = useCurrentTime();
  const [favoritesByPlaylist, setFavoritesByPlaylist] = useState<Record<string, Set<string>>>({});
  const [account, setAccount] = useState(accountSignature);
  useEffect(() => backendClient.authStore.onChange(() => setAccount(accountSignature())), []);

  const playlistsRef = useRef(playlists);
  playlistsRef.current = playlists;

  const refreshFavorites = useCallback(async () => {
    const list = playlistsRef.current;
    const entries = await Promise.all(list.map(async (p) => [p.id, await getFavoriteIds(p.id, "live")] as const));
    setFavoritesByPlaylist(Object.fromEntries(entries));
  }, []);

  useEffect(() => {
    const onChanged = () => void refreshFavorites();
    window.addEventListener(FAVORITES_CHANGED_EVENT, onChanged);
    return () => window.removeEventListener(FAVORITES_CHANGED_EVENT, onChanged);
  }, [refreshFavorites]);

  // The first list, and every account change, reads the cache and synchronises everything;
  // later, only playlists that were added are fetched.
  const { loadCached, fetchAll, fetchOne, loadPlaylistGuide } = provider;
  const idsKey = playlists.map((p) => p.id).join("\n");
  const seen = useRef<{ account: string; ids: Set<string> } | null>(null);
  useEffect(() => {
    const ids = new Set(idsKey ? idsKey.split("\n") : []);
    const before = seen.current;
    seen.current = { account, ids };
    if (ids.size === 0) return;
    void (async () => {
      // The first list with playlists in it counts as the first time.
      if (!before || before.account !== account || before.ids.size === 0) {
        try {
          await loadCached();
        } catch (error) {
          console.warn("Cache load failed, fetching fresh:", error);
        }
        const selected = readSavedAppState().selectedPlaylistId;
        await fetchAll(selected && ids.has(selected) ? selected : undefined);
      } else {
        for (const id of ids) {
          if (before.ids.has(id)) continue;
          fetchOne(id)
            .catch((error) => console.warn(`Failed to load new playlist ${id}:`, error))
            .then(() => loadPlaylistGuide(id));
        }
      }
      await refreshFavorites();
    })();
  }, [idsKey, account, loadCached, fetchAll, fetchOne, loadPlaylistGuide, refreshFavorites]);

  const toggleChannelFavorite = useCallback(
    async (playlistId: string, channel: LiveStream & { streamIcon?: string }) => {
      const id = channelItemId(channel);
      if (!id) return;
      setFavoritesByPlaylist((map) => {
        const next = new Set(map[playlistId] ?? []);
        if (next.has(id)) next.delete(id);
        else next.add(id);
        return { ...map, [playlistId]: next };
      });
      try {
        await toggleFavorite(playlistId, id, "live", String(channel.name ?? ""), String(channel.stream_icon ?? channel.streamIcon ?? ""));
      } catch (error) {
        console.warn("favorite toggle failed", error);
        await refreshFavorites();
      }
    },
    [refreshFavorites],
  );

  const refreshPlaylistData = useCallback((playlistId: string) => fetchOne(playlistId, undefined, true), [fetchOne]);

  const backgroundTasks = useMemo(() => {
    const tasks: BackgroundTask[] = [];
    if (playlistsLoading)
      tasks.push({ id: "playlists:sync", playlistId: "", playlistName: "Playlists", stage: "epg", message: "Syncing playlists from your account" });
    for (const p of playlists) {
      const task = provider.backgroundTasks.find((t) => t.playlistId === p.id);
      if (task) tasks.push(task);
    }
    return tasks;
  }, [playlists, playlistsLoading, provider.backgroundTasks]);

  return {
    playlists,
    playlistsLoading,
    dataByPlaylist: provider.dataByPlaylist,
    epgByPlaylist: provider.epgByPlaylist,
    guideErrorByPlaylist: provider.guideErrorByPlaylist,
    backgroundTasks,
    sync,
    loadCached,
    fetchAll,
    refreshPlaylistData,
    refreshEpg: provider.refreshEpg,
    loadLiveCategoryStreams: provider.loadLiveCategoryStreams,
    clearProviderError: provider.clearProviderError,
    currentTime,
    favoritesByPlaylist,
    refreshFavorites,
    toggleChannelFavorite,
  };
}

export type AppData = ReturnType<typeof useAppData>;
