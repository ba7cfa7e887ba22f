import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { getCategoryPrefs } from "../sources/accountPrefs.ts";
import { getCategories, readCachedEpg, readCachedMeta, type CategoryPrefs, type Playlist } from "../sources/catalogueCache.ts";
import { onCatalogueChange } from "../sources/catalogueChanges.ts";
import { loadAndCacheLiveData, refreshLiveCategories } from "../sources/catalogueRefresh.ts";
import { isGuideStale, loadGuide } from "../sources/guide.ts";
import { logStorageUsage } from "../sources/storageUsage.ts";
import { getCachedStreams, getStreamCount } from "../sources/streamIndex.ts";
import { guideUrlOf, type Programme } from "../sources/xmltv.ts";
import { xtreamSignIn } from "../sources/xtreamClient.ts";
import { isFavoritesCategory, type LiveCategory, type LiveStream } from "../media/liveCatalogue.ts";

// The live categories, channels and guide of every playlist: the device's catalogue cache first,
// then the providers. Every asynchronous step checks the generation it started under, so that a
// change of the playlists (or leaving the page) makes its late answer harmless.

const TAG = "[provider-data]";
const DEFERRED_SYNC_MS = 3000;

export interface PlaylistLiveData {
  categories: LiveCategory[];
  streams: LiveStream[];
  loading: boolean;
  error: string | null;
  synced: boolean;
  loadedCategoryId: string | null;
  streamsLoading: boolean;
}

export interface BackgroundTask {
  id: string;
  playlistId: string;
  playlistName: string;
  stage: "live" | "epg";
  message: string;
}

export type DataByPlaylist = Record<string, PlaylistLiveData>;
export type EpgByPlaylist = Record<string, Programme[]>;
/** Why the last guide load of a playlist failed; absent once a load succeeds. */
export type GuideErrorByPlaylist = Record<string, string>;

const emptyEntry = (): PlaylistLiveData => ({
  categories: [],
  streams: [],
  loading: false,
  error: null,
  synced: false,
  loadedCategoryId: null,
  streamsLoading: false,
});

const messageOf = (error: unknown, fallback: string): string =>
  (error instanceof Error && error.message) || (typeof error === "string" && error) || fallback;

function signatureOf(playlists: Playlist[]): string {
  return JSON.stringify(playlists.map((p) => [p.id, p.url, p.type, p.username ?? "", p.enabled]));
}

async function livePrefs(playlistId: string): Promise<CategoryPrefs | undefined> {
  try {
    return await getCategoryPrefs(playlistId, "live");
  } catch {
    console.warn(`${TAG} Live category prefs failed for ${playlistId}; loading categories without prefs`);
    return undefined;
  }
}

async function liveCategories(playlistId: string): Promise<LiveCategory[]> {
  return (await getCategories(playlistId, "live", await livePrefs(playlistId))) as LiveCategory[];
}

export function useProviderData(playlists: Playlist[]) {
  const [dataByPlaylist, setDataByPlaylist] = useState<DataByPlaylist>({});
  const [epgByPlaylist, setEpgByPlaylist] = useState<EpgByPlaylist>({});
  const [guideErrorByPlaylist, setGuideErrorByPlaylist] = useState<GuideErrorByPlaylist>({});
  const [backgroundTasks, setBackgroundTasks] = useState<BackgroundTask[]>([]);

  const generation = useRef(0);
  const signature = signatureOf(playlists);
  const lastSignature = useRef(signature);
  const playlistsRef = useRef(playlists);
  playlistsRef.current = playlists;
  const fetchRuns = useRef(new Map<string, Promise<void>>());
  const categoryRequests = useRef(new Map<string, number>());
  const categoryRuns = useRef(new Map<string, Promise<void>>());
  const fetchAllRun = useRef(0);
  const deferredTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  // A change of the playlists' signature voids every running step and drops what is gone.
  useEffect(() => {
    if (lastSignature.current === signature) return;
    lastSignature.current = signature;
    generation.current++;
    const ids = new Set(playlists.map((p) => p.id));
    const prune = <T,>(map: Record<string, T>): Record<string, T> => {
      const gone = Object.keys(map).filter((id) => !ids.has(id));
      if (gone.length === 0) return map;
      const next = { ...map };
      for (const id of gone) delete next[id];
      return next;
    };
    setDataByPlaylist(prune);
    setEpgByPlaylist(prune);
    setGuideErrorByPlaylist(prune);
    // Every running step was voided with the old generation and will not remove its task itself.
    setBackgroundTasks((tasks) => (tasks.length === 0 ? tasks : []));
  }, [signature, playlists]);

  useEffect(
    () => () => {
      generation.current++;
      if (deferredTimer.current) clearTimeout(deferredTimer.current);
    },
    [],
  );

  const nameOf = (playlistId: string, name?: string) =>
    name ?? playlistsRef.current.find((p) => p.id === playlistId)?.name ?? playlistId;

  const setGuideError = useCallback((playlistId: string, error: string | null) => {
    setGuideErrorByPlaylist((map) => {
      if (map[playlistId] === (error ?? undefined)) return map;
      const next = { ...map };
      if (error === null) delete next[playlistId];
      else next[playlistId] = error;
      return next;
    });
  }, []);

  const setEntry = useCallback((playlistId: string, update: (old: PlaylistLiveData) => PlaylistLiveData) => {
    setDataByPlaylist((map) => ({ ...map, [playlistId]: update(map[playlistId] ?? emptyEntry()) }));
  }, []);

  const addTask = useCallback((task: BackgroundTask) => {
    setBackgroundTasks((tasks) => [...tasks.filter((t) => t.id !== task.id), task]);
  }, []);
  const removeTask = useCallback((id: string) => {
    setBackgroundTasks((tasks) => (tasks.some((t) => t.id === id) ? tasks.filter((t) => t.id !== id) : tasks));
  }, []);

  const loadCached = useCallback(async () => {
    const gen = generation.current;
    const list = playlistsRef.current;
    console.log(`${TAG} loadCached: playlists=`, list.map((p) => p.name));
    try {
      const guides = await Promise.all(list.map(async (p) => [p.id, await readCachedEpg(p.id)] as const));
      if (gen !== generation.current) return;
      const guideMap: EpgByPlaylist = {};
      for (const [id, programmes] of guides) if (programmes) guideMap[id] = programmes;
      setEpgByPlaylist(guideMap);
      const entries: DataByPlaylist = {};
      for (const p of list) {
        const categories = await liveCategories(p.id);
        const count = await getStreamCount(p.id, "live");
        entries[p.id] = { ...emptyEntry(), categories, synced: count !== null };
        console.log(`${TAG} Cached: ${p.name} -> ${categories.length} cats, ${count ?? 0} live streams indexed`);
      }
      if (gen !== generation.current) return;
      setDataByPlaylist((old) => {
        const next: DataByPlaylist = {};
        for (const [id, entry] of Object.entries(entries)) {
          const before = old[id];
          next[id] =
            before && before.streams.length > 0
              ? { ...entry, streams: before.streams, loadedCategoryId: before.loadedCategoryId, streamsLoading: before.streamsLoading }
              : entry;
        }
        return next;
      });
      console.log(`${TAG} loadCached complete`);
    } catch (error) {
      console.error(`${TAG} loadCached failed:`, error);
      throw error;
    }
  }, []);

  // What another part of the program wrote to the cache (a source saved on the playlist screens,
  // a guide refreshed there) shows here at once. Only cached data is read again, so this never
  // starts a download of its own.
  useEffect(
    () =>
      onCatalogueChange(({ playlistId, kind }) => {
        const gen = generation.current;
        void (async () => {
          if (kind === "guide") {
            const programmes = await readCachedEpg(playlistId);
            if (!programmes || gen !== generation.current) return;
            setEpgByPlaylist((map) => ({ ...map, [playlistId]: programmes }));
            setGuideError(playlistId, null);
            return;
          }
          const categories = await liveCategories(playlistId);
          const synced = (await getStreamCount(playlistId, "live")) !== null;
          if (gen !== generation.current) return;
          setEntry(playlistId, (old) => ({ ...old, categories, synced: synced || old.synced }));
        })().catch((error) => console.warn(`${TAG} Reading changed cache of ${playlistId} failed:`, error));
      }),
    [setEntry, setGuideError],
  );

  const runFetchOne = useCallback(
    async (playlistId: string, name: string | undefined, force: boolean) => {
      const gen = generation.current;
      const current = () => gen === generation.current;
      const label = nameOf(playlistId, name);
      const playlist = playlistsRef.current.find((p) => p.id === playlistId);
      let categories: LiveCategory[] = [];
      const taskId = `live:${playlistId}`;
      let taskAdded = false;
      try {
        categories = await liveCategories(playlistId);
        if (categories.length === 0) {
          await refreshLiveCategories(playlistId);
          categories = await liveCategories(playlistId);
        }
        const meta = await readCachedMeta(playlistId);
        const indexed = ((await getStreamCount(playlistId, "live")) ?? 0) > 0;
        if (!current()) return;
        if (!force && indexed) {
          setEntry(playlistId, (old) => ({ ...old, categories, loading: false, error: null, synced: true }));
          return;
        }
        console.log(`${TAG} Starting live sync for ${playlistId}`);
        taskAdded = true;
        addTask({
          id: taskId,
          playlistId,
          playlistName: label,
          stage: "live",
          message: force ? `Refreshing categories for ${label}` : `Loading channel list for ${label}`,
        });
        const hadSomething = categories.length > 0 || (meta?.live_count ?? 0) > 0;
        setEntry(playlistId, (old) => ({ ...old, categories, loading: true, synced: hadSomething || old.synced }));
        if (playlist?.type === "xstream" && playlist.username && playlist.password) {
          await xtreamSignIn(playlist.url, playlist.username, playlist.password);
        }
        console.log(`${TAG} loadAndCacheLiveData start ${playlistId}`);
        await loadAndCacheLiveData(playlistId);
        console.log(`${TAG} loadAndCacheLiveData done ${playlistId}`);
        const fresh = await liveCategories(playlistId);
        const freshMeta = await readCachedMeta(playlistId);
        console.log(`${TAG} Loaded from cache: ${fresh.length} cats, ${freshMeta?.live_count ?? 0} live streams indexed`);
        if (!current()) return;
        setEntry(playlistId, (old) => ({
          ...old,
          categories: fresh,
          loading: false,
          error: null,
          synced: freshMeta?.live_count !== undefined && freshMeta?.live_count !== null,
        }));
      } catch (error) {
        if (current()) {
          const message = messageOf(error, "Failed to fetch provider data");
          setEntry(playlistId, (old) => ({ ...old, categories, error: message, loading: false, synced: categories.length > 0 }));
        }
        console.error(`${TAG} Fetch failed for ${playlistId}:`, error);
        throw error;
      } finally {
        if (taskAdded && current()) removeTask(taskId);
      }
    },
    [addTask, removeTask, setEntry],
  );

  const fetchOne = useCallback(
    (playlistId: string, name?: string, force = false): Promise<void> => {
      const running = fetchRuns.current.get(playlistId);
      if (running && !force) return running;
      const run = (running ? running.catch(() => {}) : Promise.resolve())
        .then(() => runFetchOne(playlistId, name, force))
        .finally(() => {
          if (fetchRuns.current.get(playlistId) === run) fetchRuns.current.delete(playlistId);
        });
      fetchRuns.current.set(playlistId, run);
      return run;
    },
    [runFetchOne],
  );

  const guideRefresh = useCallback(
    async (playlistId: string, force: boolean, taskId = `epg:${playlistId}`) => {
      const gen = generation.current;
      const current = () => gen === generation.current;
      const playlist = playlistsRef.current.find((p) => p.id === playlistId);
      if (!playlist || !guideUrlOf(playlist)) return;
      const show = (programmes: Programme[]) => {
        if (current()) setEpgByPlaylist((map) => ({ ...map, [playlistId]: programmes }));
      };
      const showLoaded = (programmes: Programme[]) => {
        show(programmes);
        if (current()) setGuideError(playlistId, null);
      };
      let taskAdded = false;
      try {
        if (!force) {
          const cached = await readCachedEpg(playlistId);
          if (cached) {
            show(cached);
            if (isGuideStale(await readCachedMeta(playlistId))) showLoaded(await loadGuide(playlist, false));
            return;
          }
        }
        if (!current()) return;
        taskAdded = true;
        addTask({
          id: taskId,
          playlistId,
          playlistName: playlist.name,
          stage: "epg",
          message: force ? `Refreshing guide for ${playlist.name}` : `Loading guide for ${playlist.name}`,
        });
        showLoaded(await loadGuide(playlist, force));
      } catch (error) {
        const message = messageOf(error, "Failed to fetch EPG");
        console.error(`${TAG} EPG fetch failed for ${playlistId}:`, message);
        // The page shows it: a guide that silently stays empty or old leaves the user guessing.
        if (current()) setGuideError(playlistId, message);
      } finally {
        if (taskAdded && current()) removeTask(taskId);
      }
    },
    [addTask, removeTask, setGuideError],
  );

  const refreshEpg = useCallback(
    (playlistId: string) => guideRefresh(playlistId, true, `epg:${playlistId}:manual`),
    [guideRefresh],
  );
  const loadPlaylistGuide = useCallback((playlistId: string) => guideRefresh(playlistId, false), [guideRefresh]);

  const fetchAll = useCallback(
    async (selectedPlaylistId?: string | null) => {
      if (deferredTimer.current) clearTimeout(deferredTimer.current);
      deferredTimer.current = null;
      const run = ++fetchAllRun.current;
      const gen = generation.current;
      const list = playlistsRef.current;
      if (list.length === 0) {
        console.warn(`${TAG} No playlists to fetch`);
        return;
      }
      const first = list.find((p) => p.id === selectedPlaylistId) ?? list[0]!;
      try {
        await fetchOne(first.id, first.name);
      } catch (error) {
        console.error(`${TAG} Playlist ${first.id} (${first.name}) failed:`, error);
      }
      await guideRefresh(first.id, false);
      const others = list.filter((p) => p.id !== first.id);
      deferredTimer.current = setTimeout(() => {
        deferredTimer.current = null;
        const live = () => run === fetchAllRun.current && gen === generation.current;
        void (async () => {
          for (const p of others) {
            if (!live()) return;
            try {
              await fetchOne(p.id, p.name);
            } catch (error) {
              console.error(`${TAG} Deferred playlist ${p.id} (${p.name}) failed:`, error);
            }
          }
          for (const p of others) {
            if (!live()) return;
            await guideRefresh(p.id, false);
          }
          if (live()) await logStorageUsage("provider-data");
        })();
      }, DEFERRED_SYNC_MS);
    },
    [fetchOne, guideRefresh],
  );

  const loadLiveCategoryStreams = useCallback(
    (playlistId: string, categoryId: string): Promise<void> => {
      const runKey = `${playlistId}:${categoryId}`;
      const running = categoryRuns.current.get(runKey);
      if (running) return running;
      const gen = generation.current;
      const request = (categoryRequests.current.get(playlistId) ?? 0) + 1;
      categoryRequests.current.set(playlistId, request);
      const current = () => gen === generation.current && categoryRequests.current.get(playlistId) === request;
      const label = nameOf(playlistId);
      const favorites = isFavoritesCategory(categoryId);
      const taskId = `live-category:${playlistId}:${categoryId}`;
      const run = (async () => {
        addTask({
          id: taskId,
          playlistId,
          playlistName: label,
          stage: "live",
          message: favorites ? `Loading favorite channels for ${label}` : `Loading channels for ${label}`,
        });
        setEntry(playlistId, (old) => ({
          ...old,
          streamsLoading: true,
          error: null,
          streams: old.loadedCategoryId === categoryId ? old.streams : [],
        }));
        try {
          const streams = (await getCachedStreams(playlistId, "live", favorites ? undefined : categoryId)) as LiveStream[];
          if (!current()) return;
          setEntry(playlistId, (old) => ({
            ...old,
            streams,
            loading: false,
            error: null,
            synced: true,
            loadedCategoryId: categoryId,
            streamsLoading: false,
          }));
        } catch (error) {
          if (current())
            setEntry(playlistId, (old) => ({ ...old, error: messageOf(error, "Failed to load channels"), streamsLoading: false }));
          throw error;
        } finally {
          if (gen === generation.current) removeTask(taskId);
          categoryRuns.current.delete(runKey);
        }
      })();
      categoryRuns.current.set(runKey, run);
      return run;
    },
    [addTask, removeTask, setEntry],
  );

  const clearProviderError = useCallback(
    (playlistId: string) => {
      setDataByPlaylist((map) => (map[playlistId]?.error ? { ...map, [playlistId]: { ...map[playlistId]!, error: null } } : map));
    },
    [],
  );

  return useMemo(
    () => ({
      dataByPlaylist,
      epgByPlaylist,
      guideErrorByPlaylist,
      backgroundTasks,
      loadCached,
      fetchOne,
      fetchAll,
      refreshEpg,
      loadPlaylistGuide,
      loadLiveCategoryStreams,
      clearProviderError,
    }),
    [dataByPlaylist, epgByPlaylist, guideErrorByPlaylist, backgroundTasks, loadCached, fetchOne, fetchAll, refreshEpg, loadPlaylistGuide, loadLiveCategoryStreams, clearProviderError],
  );
}
