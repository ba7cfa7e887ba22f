import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { opener } from "../native/index.ts";
import { fetchMovieDetails } from "../shell/catalogueDetails.ts";
import { itemStreamUrl } from "../shell/itemStreamUrl.ts";
import { isDesktopShell } from "../shell/platform.ts";
import { Icon } from "../shell/ui/index.ts";
import { getCategoryPrefs, getDisplayPrefs } from "../sources/accountPrefs.ts";
import { getCategories, readCachedMeta, type Playlist } from "../sources/catalogueCache.ts";
import { fetchAndCacheCategories, fetchAndCacheCategory } from "../sources/catalogueRefresh.ts";
import { getFavoriteIds, toggleFavorite } from "../sources/favorites.ts";
import { formatAddedDate, formatReleaseDate } from "../sources/formatting.ts";
import type { CatalogueItem } from "../sources/providerDb.ts";
import { getProviderAdapter } from "../sources/providerRegistry.ts";
import { getCachedStreams, getCategoryCounts, getStreamPage } from "../sources/streamIndex.ts";
import { downloadId, downloadedItemIds, isReadyDownload, playableSource } from "./downloads.ts";
import { openExternally } from "./externalPlayer.ts";
import { isHlsUrl, probeHlsAvailability, type HlsAvailability } from "./hlsAvailability.ts";
import {
  effectiveSortMode,
  loadSidebarState,
  loadSortMode,
  offeredSortModes,
  placeholderText,
  saveSidebarState,
  saveSortMode,
  sortItems,
  sortLabel,
  toMovieItem,
  type MovieItem,
  type SortMode,
} from "./libraryRules.ts";
import { filmDatabaseUrl, trailerUrl } from "./mediaLinks.ts";
import { getPlaybackState, listPlaybackStates, recordPlaybackProgress, recordPlaybackStart } from "./playbackState.ts";
import { formatWarning, getPlaybackOptions, isBrowserPlayableFormat } from "./playability.ts";
import { downloadActionView, downloadBadgeText, downloadExtension, useDownloads } from "./useDownloads.ts";
import { VideoPlayer } from "./VideoPlayer.tsx";
import { WatchStatusBadge } from "./WatchStatusBadge.tsx";
import { historyUpdatedEvent, recordWatchHistory, removeWatchHistoryItem, resetWatchHistoryItem, syncWatchHistory } from "./watchHistorySync.ts";

export interface MoviesPageProps {
  playlists: Playlist[];
  mode?: "dpad" | "mouse";
  onPageChange?: (page: string) => void;
  embedded?: boolean;
  onCategorySelect?: (playlistId: string, categoryId: string) => void;
  onRequestCloseSidebars?: () => void;
  onRequestOpenMainSidebar?: () => void;
  sectionState?: { selectedPlaylistId?: string | null; selectedCategoryId?: string | null };
  initialDetail?: { playlistId: string; stream: CatalogueItem; details?: CatalogueItem };
  onInitialDetailBack?: () => void;
}

const SORT_KEY = "orvane_movies_sort_mode";
const SIDEBAR_KEY = "orvane_movies_sidebar_state";
const SPECIAL = new Set(["my-list", "history", "downloaded"]);
const MEDIA_SERVERS = new Set(["jellyfin", "emby", "plex"]);
const ROW = 7;

interface CategoryEntry {
  id: string;
  name: string;
  count?: number;
}

interface RowState {
  key: string;
  items: MovieItem[];
  loaded: number;
  total?: number;
  hasMore: boolean;
  emptyCategoryFetched?: CatalogueItem[];
}

// Shared by every films page of the process: the first page of "All movies" and the category
// lists of each source.
const firstPageCache = new Map<string, { items: CatalogueItem[]; favorites: Set<string> }>();
const categoryCache = new Map<string, { categories: CatalogueItem[]; counts: Record<string, number> }>();

export function resetMoviesCache(): void {
  firstPageCache.clear();
  categoryCache.clear();
  try {
    localStorage.removeItem(SIDEBAR_KEY);
  } catch {
    // Nothing stored is the same as nothing readable.
  }
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
const text = (value: unknown) => (typeof value === "string" ? value : typeof value === "number" ? String(value) : "");

function MoviePoster({
  item,
  focused,
  status,
  progress,
  badge,
  onSelect,
  onFocus,
  onBlur,
}: {
  item: MovieItem;
  focused: boolean;
  status?: "in_progress" | "watched";
  progress?: number;
  badge?: string;
  onSelect: () => void;
  onFocus?: () => void;
  onBlur?: () => void;
}) {
  const [broken, setBroken] = useState(false);
  const name = status ? `${item.title}, ${status === "watched" ? "Watched" : "In progress"}` : item.title;
  return (
    <button
      type="button"
      aria-label={name}
      data-focused={focused}
      onClick={onSelect}
      onFocus={onFocus}
      onBlur={onBlur}
      className={`focusable relative w-[118px] shrink-0 overflow-hidden rounded-lg bg-zinc-900 text-left ${focused ? "ring-2 ring-white" : ""}`}
    >
      <div className="relative h-[176px] w-full">
        {item.poster && !broken ? (
          <img src={item.poster} alt="" loading="lazy" className="h-full w-full object-cover" onError={() => setBroken(true)} />
        ) : (
          <div className="flex h-full flex-col items-center justify-center gap-1 bg-zinc-800 p-2 text-center">
            <span className="text-2xl font-bold">{placeholderText(item.title)}</span>
            <span className="line-clamp-2 text-xs">{item.title}</span>
            <span className="text-[10px] tracking-widest text-zinc-400">MOVIE</span>
          </div>
        )}
        <WatchStatusBadge status={status} progressPercent={progress} />
        {badge && <span className="absolute bottom-1 left-1 rounded bg-black/70 px-1 text-[10px]">{badge}</span>}
        {text(item.rating) && <span className="absolute right-1 top-1 rounded bg-black/70 px-1 text-[10px]">{text(item.rating)}</span>}
      </div>
      <div className="truncate px-1 py-1 text-xs">{item.title}</div>
    </button>
  );
}

export function MoviesPage(props: MoviesPageProps) {
  const { playlists, mode = "dpad", onPageChange, initialDetail } = props;
  const pageSize = mode === "mouse" ? 60 : ROW;
  const stored = useMemo(() => loadSidebarState(SIDEBAR_KEY, "focusedMovieId", "focusedMovieIndex"), []);

  // Sources with films: a source whose cached meta counts no films is left out.
  const [shownSources, setShownSources] = useState<Playlist[]>([]);
  useEffect(() => {
    let current = true;
    Promise.all(playlists.map(async (p) => ((await readCachedMeta(p.id))?.vod_count === 0 ? undefined : p))).then(
      (kept) => current && setShownSources(kept.filter((p): p is Playlist => Boolean(p))),
      (error: unknown) => {
        console.warn("[movies] failed to detect playlists with VOD content", error);
        if (current) setShownSources([]);
      },
    );
    return () => {
      current = false;
    };
  }, [playlists]);

  const [selection, setSelection] = useState(() => {
    const wanted = initialDetail?.playlistId ?? props.sectionState?.selectedPlaylistId ?? stored?.selectedPlaylistId;
    const category =
      (initialDetail ? text(initialDetail.stream.category_id) : "") ||
      props.sectionState?.selectedCategoryId ||
      stored?.selectedCategoryId ||
      "all";
    return { playlistId: wanted ?? undefined, categoryId: category };
  });
  const playlistId = useMemo(() => {
    const inGiven = playlists.some((p) => p.id === selection.playlistId) ? selection.playlistId : playlists[0]?.id;
    return shownSources.some((p) => p.id === inGiven) ? inGiven : shownSources[0]?.id;
  }, [playlists, shownSources, selection.playlistId]);
  const source = shownSources.find((p) => p.id === playlistId);

  const [sortMode, setSortMode] = useState<SortMode>(() => loadSortMode(SORT_KEY));
  const [sortMenuOpen, setSortMenuOpen] = useState(false);
  const [favorites, setFavorites] = useState<Set<string>>(new Set());
  const [historyVersion, setHistoryVersion] = useState(0);
  const downloads = useDownloads();

  useEffect(() => {
    const refresh = () => setHistoryVersion((v) => v + 1);
    window.addEventListener(historyUpdatedEvent(), refresh);
    return () => window.removeEventListener(historyUpdatedEvent(), refresh);
  }, []);

  // Categories of the selected source.
  const [categoryData, setCategoryData] = useState<{ playlistId: string; categories: CatalogueItem[]; counts: Record<string, number> }>();
  const [loadingSources, setLoadingSources] = useState<string[]>([]);
  useEffect(() => {
    if (!playlistId) return;
    const cached = categoryCache.get(playlistId);
    if (cached) {
      setCategoryData({ playlistId, ...cached });
      return;
    }
    let current = true;
    setLoadingSources((ids) => [...ids, playlistId]);
    (async () => {
      await nextFrame();
      const prefs = await getCategoryPrefs(playlistId, "vod");
      let categories = await getCategories(playlistId, "vod", prefs);
      if (categories.length === 0) {
        await fetchAndCacheCategories(playlistId, "vod");
        categories = await getCategories(playlistId, "vod", prefs);
      }
      const counts = await getCategoryCounts(playlistId, "vod");
      categoryCache.set(playlistId, { categories, counts });
      if (current) setCategoryData({ playlistId, categories, counts });
    })()
      .catch((error: unknown) => console.warn("[movies] failed to load VOD categories", error))
      .finally(() => setLoadingSources((ids) => ids.filter((id) => id !== playlistId)));
    return () => {
      current = false;
    };
  }, [playlistId]);
  const categoriesKnown = playlistId !== undefined && categoryData?.playlistId === playlistId;

  const historyRecords = useMemo(
    () => (playlistId ? listPlaybackStates(playlistId, "vod").sort((a, b) => b.lastPlayedAt.localeCompare(a.lastPlayedAt)) : []),
    // The history is read again on every announced change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [playlistId, historyVersion],
  );
  const downloadedIds = useMemo(() => downloadedItemIds(downloads.records, "vod", playlistId), [downloads.records, playlistId]);

  const categories: CategoryEntry[] = useMemo(() => {
    const provider = categoriesKnown
      ? categoryData!.categories.map((c) => ({
          id: text(c.category_id),
          name: text(c.category_name),
          count: categoryData!.counts[text(c.category_id)],
        }))
      : [];
    return [
      { id: "my-list", name: "My list", count: favorites.size },
      { id: "history", name: "History" },
      { id: "downloaded", name: "Downloaded", count: downloadedIds.size },
      { id: "all", name: "All movies" },
      ...provider,
    ];
  }, [categoriesKnown, categoryData, favorites, downloadedIds]);

  const categoryId =
    SPECIAL.has(selection.categoryId) || selection.categoryId === "all"
      ? selection.categoryId
      : categoriesKnown && !categories.some((c) => c.id === selection.categoryId)
        ? "all"
        : selection.categoryId;

  // The row: the first page, then more on demand.
  const [row, setRow] = useState<RowState>({ key: "", items: [], loaded: 0, hasMore: false });
  const [rowLoading, setRowLoading] = useState(false);
  const generation = useRef(0);
  const rowKey = `${playlistId ?? ""}|${categoryId}`;
  useEffect(() => {
    const gen = ++generation.current;
    if (!playlistId) return;
    const stale = () => gen !== generation.current;
    const isProvider = !SPECIAL.has(categoryId) && categoryId !== "all";
    void getFavoriteIds(playlistId, "vod").then((ids) => !stale() && setFavorites(ids));
    if (isProvider && !categoriesKnown) return;
    const key = rowKey;
    (async () => {
      if (categoryId === "all") {
        const cached = firstPageCache.get(playlistId);
        if (cached && cached.items.length >= pageSize) {
          setRow({ key, items: cached.items.map(toMovieItem), loaded: cached.items.length, hasMore: true });
        } else {
          setRow({ key, items: [], loaded: 0, hasMore: false });
          setRowLoading(true);
        }
      } else setRowLoading(true);
      await nextFrame();
      if (stale()) return;
      if (SPECIAL.has(categoryId)) {
        const all = await getCachedStreams(playlistId, "vod");
        if (!stale()) setRow({ key, items: all.map(toMovieItem), loaded: all.length, total: all.length, hasMore: false });
        return;
      }
      const page = await getStreamPage(playlistId, "vod", { categoryId: isProvider ? categoryId : undefined, offset: 0, limit: pageSize });
      if (stale()) return;
      if (categoryId === "all") {
        firstPageCache.set(playlistId, { items: page.streams, favorites: await getFavoriteIds(playlistId, "vod") });
      }
      if (isProvider && page.streams.length === 0) {
        const fetched = await fetchAndCacheCategory(playlistId, "vod", categoryId);
        if (stale()) return;
        setRow({
          key,
          items: fetched.slice(0, pageSize).map(toMovieItem),
          loaded: Math.min(pageSize, fetched.length),
          total: fetched.length,
          hasMore: fetched.length > pageSize,
          emptyCategoryFetched: fetched,
        });
        return;
      }
      setRow({ key, items: page.streams.map(toMovieItem), loaded: page.streams.length, total: page.total ?? undefined, hasMore: page.hasMore });
    })()
      .catch((error: unknown) => console.warn(categoryId === "all" ? "[movies] failed to load VOD cache" : "[movies] failed to load VOD page", error))
      .finally(() => !stale() && setRowLoading(false));
  }, [playlistId, categoryId, categoriesKnown, pageSize, rowKey]);

  const loadingMore = useRef(false);
  const loadMore = useCallback(async () => {
    if (!playlistId || loadingMore.current || row.key !== rowKey || !row.hasMore) return;
    if (SPECIAL.has(categoryId)) return;
    const gen = generation.current;
    loadingMore.current = true;
    try {
      const isProvider = categoryId !== "all";
      let streams: CatalogueItem[];
      let hasMore: boolean;
      let total = row.total;
      if (row.emptyCategoryFetched) {
        streams = row.emptyCategoryFetched.slice(row.loaded, row.loaded + pageSize);
        hasMore = row.loaded + streams.length < row.emptyCategoryFetched.length;
      } else {
        const page = await getStreamPage(playlistId, "vod", { categoryId: isProvider ? categoryId : undefined, offset: row.loaded, limit: pageSize });
        streams = page.streams;
        hasMore = page.hasMore;
        if (!isProvider) total = page.total ?? total;
      }
      if (gen !== generation.current) return;
      setRow((r) => ({ ...r, items: [...r.items, ...streams.map(toMovieItem)], loaded: r.loaded + streams.length, total, hasMore }));
    } catch (error) {
      console.warn("[movies] failed to load more VOD", error);
    } finally {
      loadingMore.current = false;
    }
  }, [playlistId, categoryId, row, rowKey, pageSize]);

  // Filtering and order.
  const rowItems = row.key === rowKey ? row.items : [];
  const shownItems = useMemo(() => {
    if (categoryId === "history") {
      const order = new Map(historyRecords.map((r, i) => [r.itemId, i]));
      const present = rowItems.filter((item) => order.has(item.movieId));
      const known = new Set(present.map((item) => item.movieId));
      const snapshots: MovieItem[] = historyRecords
        .filter((r) => !known.has(r.itemId))
        .map((r) => ({
          stream_id: r.itemId,
          movieId: r.itemId,
          name: r.title,
          title: r.title,
          category_id: "history",
          stream_icon: r.thumbnail,
          poster: r.thumbnail,
          isHistorySnapshot: true,
        }));
      return [...present, ...snapshots].sort((a, b) => (order.get(a.movieId) ?? Infinity) - (order.get(b.movieId) ?? Infinity));
    }
    const kept =
      categoryId === "my-list"
        ? rowItems.filter((item) => favorites.has(item.movieId))
        : categoryId === "downloaded"
          ? rowItems.filter((item) => downloadedIds.has(item.movieId))
          : categoryId === "all"
            ? rowItems
            : rowItems.filter((item) => text(item.category_id) === categoryId);
    return sortItems(kept, effectiveSortMode(sortMode, kept));
  }, [categoryId, rowItems, historyRecords, favorites, downloadedIds, sortMode]);
  const appliedSort = effectiveSortMode(sortMode, shownItems);

  const [focusIndex, setFocusIndex] = useState(stored?.focusedItemIndex ?? 0);
  const [topFocus, setTopFocus] = useState<"search" | "settings" | undefined>();
  // With a mouse a film counts as focused only while its poster holds the focus.
  const [posterFocused, setPosterFocused] = useState(false);
  const focused = mode === "dpad" || posterFocused ? shownItems[Math.min(focusIndex, shownItems.length - 1)] : undefined;
  const category = categories.find((c) => c.id === categoryId);
  const counterTotal =
    category && !SPECIAL.has(category.id) && category.id !== "all"
      ? (category.count ?? shownItems.length)
      : categoryId === "all"
        ? (row.total ?? shownItems.length)
        : shownItems.length;

  // Views.
  const [view, setView] = useState<"grid" | "detail" | "player">(initialDetail ? "detail" : "grid");
  const [detailItem, setDetailItem] = useState<MovieItem | undefined>(() =>
    initialDetail ? toMovieItem({ ...initialDetail.stream, ...initialDetail.details }) : undefined,
  );

  useEffect(() => {
    if (view !== "grid" || !playlistId) return;
    saveSidebarState(SIDEBAR_KEY, "focusedMovieId", "focusedMovieIndex", {
      selectedPlaylistId: playlistId,
      selectedCategoryId: categoryId,
      expandedPlaylistIds: [playlistId],
      accordionScrollTop: 0,
      focusedItemId: focused?.movieId ?? null,
      focusedItemIndex: focusIndex,
    });
  }, [view, playlistId, categoryId, focused, focusIndex]);

  const chooseCategory = (nextPlaylistId: string, nextCategoryId: string) => {
    setSelection({ playlistId: nextPlaylistId, categoryId: nextCategoryId });
    setFocusIndex(0);
    setView("grid");
    props.onCategorySelect?.(nextPlaylistId, nextCategoryId);
    props.onRequestCloseSidebars?.();
  };

  const openDetail = (item: MovieItem) => {
    setDetailItem(item);
    setView("detail");
  };

  // A move beyond the loaded films loads towards it, then lands as near to it as the row allows.
  const pendingIndex = useRef<number | undefined>(undefined);
  const goToIndex = (target: number) => {
    if (target < 0) return;
    if (target >= shownItems.length) {
      if (!row.hasMore) return;
      pendingIndex.current = target;
      void loadMore();
      return;
    }
    setFocusIndex(target);
  };
  useEffect(() => {
    const target = pendingIndex.current;
    if (target === undefined || shownItems.length === 0) return;
    setFocusIndex(Math.min(target, shownItems.length - 1));
    if (target >= shownItems.length && row.hasMore) void loadMore();
    else pendingIndex.current = undefined;
  }, [shownItems.length, row.hasMore, loadMore]);
  useEffect(() => {
    pendingIndex.current = undefined;
  }, [rowKey]);

  useEffect(() => {
    if (view !== "grid" || mode !== "dpad") return;
    document.querySelector<HTMLElement>("[data-testid='movies-page'] button[data-focused='true']")?.focus();
  }, [view, mode, focusIndex]);

  // Keyboard.
  const keyState = useRef({ view, sortMenuOpen, topFocus, focusIndex, shownItems });
  keyState.current = { view, sortMenuOpen, topFocus, focusIndex, shownItems };
  const detailActions = useRef<HTMLDivElement>(null);
  const [actionIndex, setActionIndex] = useState(0);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const s = keyState.current;
      const back = event.key === "Escape" || event.key === "Backspace";
      if (s.sortMenuOpen && back) {
        event.preventDefault();
        setSortMenuOpen(false);
        return;
      }
      if (s.view === "player") return;
      if (back) {
        if (event.target instanceof HTMLInputElement) return;
        event.preventDefault();
        if (s.view === "detail") {
          if (initialDetail) props.onInitialDetailBack?.();
          else setView("grid");
        } else onPageChange?.("epg");
        return;
      }
      const select = event.key === "Enter" || event.key === "NumpadEnter" || event.key === "Select";
      if (s.view === "detail") {
        const buttons = [...(detailActions.current?.querySelectorAll<HTMLButtonElement>("button") ?? [])];
        if (event.key === "ArrowRight" || event.key === "ArrowLeft") {
          event.preventDefault();
          setActionIndex((i) => {
            const next = Math.max(0, Math.min(buttons.length - 1, i + (event.key === "ArrowRight" ? 1 : -1)));
            buttons[next]?.focus();
            return next;
          });
        }
        return;
      }
      if (mode !== "dpad" || event.target instanceof HTMLInputElement) return;
      if (s.topFocus) {
        if (event.key === "ArrowRight") setTopFocus("settings");
        else if (event.key === "ArrowLeft") setTopFocus("search");
        else if (event.key === "ArrowDown") setTopFocus(undefined);
        else if (select) {
          if (s.topFocus === "search") onPageChange?.("search");
          else setSortMenuOpen((open) => !open);
        } else return;
        event.preventDefault();
        return;
      }
      const moves: Record<string, number> = { ArrowRight: 1, ArrowLeft: -1, ArrowDown: ROW, ArrowUp: -ROW };
      const step = moves[event.key];
      if (step !== undefined) {
        event.preventDefault();
        if (event.key === "ArrowLeft" && s.focusIndex === 0 && s.shownItems.length > 0) props.onRequestOpenMainSidebar?.();
        else if (event.key === "ArrowUp" && s.focusIndex < ROW) setTopFocus("search");
        else goToIndex(s.focusIndex + step);
        return;
      }
      if (select && s.shownItems[s.focusIndex]) {
        event.preventDefault();
        openDetail(s.shownItems[s.focusIndex]!);
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  });

  const blockStart = Math.floor(focusIndex / ROW) * ROW;
  const rendered = mode === "dpad" ? shownItems.slice(blockStart, blockStart + ROW) : shownItems;
  const offset = mode === "dpad" ? blockStart : 0;

  const statusOf = (item: MovieItem) => (playlistId ? getPlaybackState(playlistId, "vod", item.movieId) : null);
  const progressOf = (item: MovieItem) => {
    const state = statusOf(item);
    return state?.positionSeconds && state.durationSeconds ? (state.positionSeconds / state.durationSeconds) * 100 : undefined;
  };

  if ((view === "detail" || view === "player") && detailItem && playlistId) {
    const detailSource = source ?? playlists.find((p) => p.id === playlistId);
    if (detailSource) {
      return (
        <div data-testid="movies-page" className="h-full w-full overflow-hidden">
          <MovieDetail
            key={detailItem.movieId}
            item={detailItem}
            source={detailSource}
            favorites={favorites}
            onFavoritesChange={setFavorites}
            downloads={downloads}
            actionsRef={detailActions}
            focusedAction={actionIndex}
            inHistory={historyRecords.some((r) => r.itemId === detailItem.movieId)}
            onHistoryChange={() => setHistoryVersion((v) => v + 1)}
            onPlayerChange={(open) => setView(open ? "player" : "detail")}
            playerOpen={view === "player"}
            onBack={() => (initialDetail ? props.onInitialDetailBack?.() : setView("grid"))}
          />
        </div>
      );
    }
  }

  const header = focused ? (
    <div>
      <h1 className="text-3xl font-semibold">{focused.title}</h1>
      <p className="text-zinc-300">{[text(focused.rating), [focused.year, focused.duration, text(focused.genre)].filter(Boolean).join(" • ")].filter(Boolean).join(" · ")}</p>
      {text(focused.cast) && <p className="text-sm text-zinc-400">{text(focused.cast)}</p>}
      {text(focused.director) && <p className="text-sm text-zinc-400">{text(focused.director)}</p>}
      {text(focused.plot) && <p className="line-clamp-3 max-w-2xl text-sm text-zinc-300">{text(focused.plot)}</p>}
    </div>
  ) : (
    <div>
      <p>{[`${counterTotal} ${counterTotal === 1 ? "Movie" : "Movies"}`, source?.name, `Sorted by ${sortLabel(appliedSort)}`].filter(Boolean).join(" • ")}</p>
      <p className="text-zinc-400">Select a poster below to see movie details.</p>
    </div>
  );
  const hero = focused?.backdrop || focused?.poster || shownItems.find((i) => i.backdrop || i.poster)?.backdrop;

  return (
    <div data-testid="movies-page" className={`relative flex h-full w-full text-white ${mode === "mouse" ? "movies-page-mouse" : ""}`}>
      {hero && <img src={hero} alt="" className="absolute inset-0 -z-10 h-full w-full object-cover opacity-20" />}
      <nav aria-label="Movie categories" className="w-64 shrink-0 overflow-y-auto border-r border-white/10 p-2">
        {shownSources.map((p) => (
          <div key={p.id}>
            <button
              type="button"
              className={`focusable w-full rounded px-2 py-1 text-left font-semibold ${p.id === playlistId ? "bg-white/10" : ""}`}
              onClick={() => chooseCategory(p.id, "all")}
            >
              {p.name}
              {loadingSources.includes(p.id) && " …"}
            </button>
            {p.id === playlistId &&
              categories.map((c) => (
                <button
                  key={c.id}
                  type="button"
                  aria-current={c.id === categoryId}
                  className={`focusable flex w-full justify-between rounded px-4 py-1 text-left text-sm ${c.id === categoryId ? "bg-blue-600/40" : ""}`}
                  onClick={() => chooseCategory(p.id, c.id)}
                >
                  <span>{c.name}</span>
                  {c.count !== undefined && <span className="text-zinc-400">{c.count}</span>}
                </button>
              ))}
          </div>
        ))}
      </nav>
      <main className="flex min-w-0 flex-1 flex-col gap-4 p-6">
        <div className="flex justify-between gap-4">
          {header}
          <div className="relative flex gap-2 self-start">
            <button type="button" aria-label="Search" data-focused={topFocus === "search"} className="focusable rounded-lg bg-white/10 p-2" onClick={() => onPageChange?.("search")}>
              <Icon name="search" aria-hidden />
            </button>
            <button type="button" aria-label="Settings menu" data-focused={topFocus === "settings"} className="focusable rounded-lg bg-white/10 p-2" onClick={() => setSortMenuOpen((o) => !o)}>
              <Icon name="sliders" aria-hidden />
            </button>
            {sortMenuOpen && (
              <>
                <div className="fixed inset-0 z-10" onPointerDown={() => setSortMenuOpen(false)} />
                <div role="menu" className="absolute right-0 top-12 z-20 flex w-64 flex-col rounded-lg bg-zinc-900 p-2">
                  {offeredSortModes(shownItems).map((id) => (
                    <button
                      key={id}
                      type="button"
                      role="menuitemradio"
                      aria-checked={id === appliedSort}
                      className={`focusable rounded px-3 py-1 text-left ${id === appliedSort ? "bg-blue-600/40" : ""}`}
                      onClick={() => {
                        setSortMode(id);
                        saveSortMode(SORT_KEY, id);
                        setSortMenuOpen(false);
                      }}
                    >
                      {sortLabel(id)}
                    </button>
                  ))}
                </div>
              </>
            )}
          </div>
        </div>
        <div className="flex items-baseline justify-between">
          <h2 className="text-xl font-semibold">{category?.name ?? "Movies"}</h2>
          <span data-testid="movies-counter" className="text-sm text-zinc-400">
            {shownItems.length === 0 ? "0 / 0" : `${Math.min(focusIndex + 1, shownItems.length)} / ${counterTotal}`}
          </span>
        </div>
        {shownItems.length === 0 ? (
          <p className="text-zinc-400">{rowLoading ? "Preparing movies..." : "No movies in this category"}</p>
        ) : (
          <div
            data-testid="movies-row"
            className="flex gap-3 overflow-x-auto pb-2"
            onScroll={(event) => {
              const el = event.currentTarget;
              if (mode === "mouse" && el.scrollWidth - el.scrollLeft - el.clientWidth < 800) void loadMore();
            }}
            onWheel={(event) => {
              if (event.deltaY !== 0) event.currentTarget.scrollLeft += event.deltaY;
            }}
          >
            {rendered.map((item, i) => {
              const state = statusOf(item);
              const record = downloads.recordOf(downloadId("vod", playlistId, item.movieId));
              return (
                <MoviePoster
                  key={`${item.movieId}-${offset + i}`}
                  item={item}
                  focused={offset + i === focusIndex}
                  status={state?.status}
                  progress={progressOf(item)}
                  badge={downloadBadgeText(record)}
                  onFocus={() => {
                    setFocusIndex(offset + i);
                    setPosterFocused(true);
                  }}
                  onBlur={() => setPosterFocused(false)}
                  onSelect={() => {
                    setFocusIndex(offset + i);
                    openDetail(item);
                  }}
                />
              );
            })}
          </div>
        )}
      </main>
    </div>
  );
}

interface MovieDetailProps {
  item: MovieItem;
  source: Playlist;
  favorites: Set<string>;
  onFavoritesChange: (ids: Set<string>) => void;
  downloads: ReturnType<typeof useDownloads>;
  actionsRef: React.RefObject<HTMLDivElement | null>;
  focusedAction: number;
  inHistory: boolean;
  onHistoryChange: () => void;
  onPlayerChange: (open: boolean) => void;
  playerOpen: boolean;
  onBack: () => void;
}

const detailsCache = new Map<string, CatalogueItem>();

function MovieDetail(props: MovieDetailProps) {
  const { item: rowItem, source, downloads, playerOpen } = props;
  const playlistId = source.id;
  const cacheKey = `${playlistId}:${rowItem.movieId}`;
  const [details, setDetails] = useState<CatalogueItem | undefined>(() => detailsCache.get(cacheKey));
  const [detailsError, setDetailsError] = useState(false);
  const [loadingDetails, setLoadingDetails] = useState(false);
  useEffect(() => {
    if (rowItem.isHistorySnapshot || detailsCache.has(cacheKey)) return;
    let current = true;
    setLoadingDetails(true);
    fetchMovieDetails(source, rowItem.movieId).then(
      (answer) => {
        if (!current) return;
        detailsCache.set(cacheKey, answer as CatalogueItem);
        setDetails(answer as CatalogueItem);
        setLoadingDetails(false);
      },
      () => {
        if (!current) return;
        setDetailsError(true);
        setLoadingDetails(false);
      },
    );
    return () => {
      current = false;
    };
  }, [cacheKey, rowItem, source]);

  const film = useMemo(() => {
    if (!details) return rowItem;
    const merged = toMovieItem({ ...rowItem, ...details, name: text(details.name) || rowItem.name, category_id: details.category_id ?? rowItem.category_id });
    return { ...merged, isHistorySnapshot: rowItem.isHistorySnapshot };
  }, [details, rowItem]);

  const extension = text(film.container_extension);
  const streamUrl = itemStreamUrl(source, "vod", { stream_id: film.movieId, url: text(film.url) || undefined, container_extension: extension || undefined });
  const id = downloadId("vod", playlistId, film.movieId);
  const record = downloads.recordOf(id);
  const played = playableSource(streamUrl, record);
  const adapter = getProviderAdapter(source.type);
  const mediaServer = MEDIA_SERVERS.has(source.type);
  const needsVlc =
    isDesktopShell() &&
    !(isReadyDownload(record) && record.localPath
      ? isBrowserPlayableFormat(record.localPath.startsWith("/") ? `file://${record.localPath}` : record.localPath)
      : isBrowserPlayableFormat({ container_extension: extension, url: streamUrl }));
  const waitingForFormat = loadingDetails && source.type === "xstream" && !text(rowItem.container_extension);
  const options = getPlaybackOptions({ source: played, containerExtension: extension, providerType: source.type, loading: waitingForFormat });
  const target = {
    id,
    type: "vod" as const,
    playlistId,
    itemId: film.movieId,
    title: film.title,
    fileName: `${film.title}.${downloadExtension(extension)}`,
    url: streamUrl,
  };
  const { ensureProbe } = downloads;
  useEffect(() => ensureProbe(target, Boolean(adapter?.capabilities.downloads)), [ensureProbe, target.id, target.url, adapter]); // eslint-disable-line react-hooks/exhaustive-deps
  const downloadView = downloadActionView(record, downloads.probes[id], !needsVlc);

  const [hls, setHls] = useState<HlsAvailability | "checking">();
  useEffect(() => {
    if (!isHlsUrl(streamUrl)) return setHls(undefined);
    let current = true;
    setHls("checking");
    void probeHlsAvailability(streamUrl).then((answer) => current && setHls(answer));
    return () => {
      current = false;
    };
  }, [streamUrl]);

  const [providerUrl, setProviderUrl] = useState<string>();
  const startPlayback = async () => {
    const record = recordPlaybackStart({ playlistId, type: "vod", itemId: film.movieId, title: film.title, thumbnail: film.poster });
    void recordWatchHistory(record, { reason: "start" });
    props.onHistoryChange();
    if (mediaServer && adapter?.getStreamUrl) {
      try {
        setProviderUrl(await adapter.getStreamUrl(source, "vod", film.movieId));
      } catch {
        setProviderUrl(undefined);
      }
    }
    props.onPlayerChange(true);
  };

  const openExternal = async () => {
    if (isReadyDownload(record) && record.localPath) {
      await openExternally(record.localPath, true);
      return;
    }
    let url = streamUrl;
    if (!url && mediaServer && adapter?.getStreamUrl) url = await adapter.getStreamUrl(source, "vod", film.movieId).catch(() => "");
    await openExternally(url, false, extension || undefined);
  };

  const trailer = trailerUrl(text(film.youtube_trailer));
  const isFavorite = props.favorites.has(film.movieId);
  const historyKey = { playlistId, type: "vod", itemId: film.movieId };
  const actions: { label: string; enabled: boolean; run: () => void | Promise<void>; name?: string }[] = [
    { label: waitingForFormat ? "Loading stream info" : "Play", enabled: options.canPlay && !film.isHistorySnapshot, run: startPlayback },
    { label: options.externalLabel, enabled: options.canOpenExternal, run: openExternal },
    {
      label: "Trailer",
      enabled: Boolean(trailer),
      run: () => opener.openUrl(trailer).then(() => undefined, (error: unknown) => console.warn("[movies] failed to open browser URL", error)),
    },
    { label: downloadView.label, enabled: downloadView.enabled, run: () => downloads.press(target, !needsVlc) },
    {
      label: isFavorite ? "Remove from My list" : "Add to My list",
      enabled: true,
      run: async () => {
        await toggleFavorite(playlistId, film.movieId, "vod", film.title, film.poster ?? "");
        const next = new Set(props.favorites);
        if (isFavorite) next.delete(film.movieId);
        else next.add(film.movieId);
        props.onFavoritesChange(next);
      },
    },
    ...(props.inHistory
      ? [
          { label: "Reset catch-up", enabled: true, run: async () => (await resetWatchHistoryItem(historyKey), props.onHistoryChange()) },
          {
            label: "Remove from history",
            enabled: true,
            run: async () => {
              await removeWatchHistoryItem(historyKey);
              props.onHistoryChange();
              props.onBack();
            },
          },
        ]
      : []),
  ];

  if (playerOpen) {
    const state = getPlaybackState(playlistId, "vod", film.movieId);
    return (
      <VideoPlayer
        src={providerUrl ?? played}
        testId="movie-player"
        embedded
        mediaType="Movie"
        title={film.title || "Movie"}
        metadata={[film.year ?? "", film.duration ?? "", text(film.genre), source.name].filter(Boolean)}
        poster={film.backdrop || film.poster}
        resumePosition={state?.positionSeconds ?? 0}
        onProgress={(position, duration, completed) => {
          const saved = recordPlaybackProgress({ playlistId, type: "vod", itemId: film.movieId, positionSeconds: position, durationSeconds: duration, completed });
          if (!saved) return;
          void recordWatchHistory(saved, { reason: completed || saved.status === "watched" ? "completion" : "progress" });
          props.onHistoryChange();
        }}
        onPlaybackError={
          source.type === "plex" && adapter?.getStreamUrl
            ? async () => ((await getDisplayPrefs(playlistId)).plexTranscodeFallback === true ? adapter.getStreamUrl!(source, "vod", film.movieId, { allowTranscodeFallback: true }) : undefined)
            : undefined
        }
        onClose={() => {
          void syncWatchHistory();
          setProviderUrl(undefined);
          props.onPlayerChange(false);
        }}
      />
    );
  }

  const warning = formatWarning(streamUrl);
  const row = (label: string, value: string | undefined) =>
    value ? (
      <p>
        <span className="text-zinc-400">{label}</span> {value}
      </p>
    ) : null;
  const tmdb = filmDatabaseUrl(text(film.tmdb_id) || text(film.tmdb));
  return (
    <div className="relative flex h-full flex-col gap-4 overflow-y-auto p-8 text-white">
      {(film.backdrop || film.poster) && <img src={film.backdrop || film.poster} alt="" className="absolute inset-0 -z-10 h-full w-full object-cover opacity-20" />}
      <button type="button" className="focusable self-start rounded-lg bg-white/10 px-3 py-1" onClick={props.onBack}>
        ← Back
      </button>
      <p className="text-sm uppercase tracking-widest text-zinc-400">Movie</p>
      <h1 className="text-4xl font-semibold">{film.title}</h1>
      {film.isHistorySnapshot && <p className="text-amber-300">This item is no longer available from the provider. You can remove it from History.</p>}
      {detailsError && <p className="text-red-300">Movie details are not available for this provider.</p>}
      <p className="text-zinc-300">{[text(film.rating), [film.year, film.duration, text(film.genre)].filter(Boolean).join(" • ")].filter(Boolean).join(" · ")}</p>
      {loadingDetails && <p className="text-zinc-400">Loading details...</p>}
      {needsVlc && <p className="text-amber-300">VLC is required to play this format. Use Open in VLC.</p>}
      <div className="flex flex-wrap gap-2 text-xs">
        {warning && <span className="rounded bg-amber-700/60 px-2 py-0.5">{warning}</span>}
        {hls === "checking" && <span className="rounded bg-white/10 px-2 py-0.5">Checking stream</span>}
        {hls !== "checking" && hls?.status === "unavailable" && <span className="rounded bg-red-700/60 px-2 py-0.5">May be unavailable</span>}
        {hls !== "checking" && hls?.status === "available" && <span className="rounded bg-green-700/60 px-2 py-0.5">Available</span>}
        {hls !== "checking" && hls?.hasTextTracks && <span className="rounded bg-white/10 px-2 py-0.5">CC</span>}
        {hls !== "checking" && hls?.hasAudioTracks && <span className="rounded bg-white/10 px-2 py-0.5">Alt audio</span>}
      </div>
      <div ref={props.actionsRef} className="flex flex-wrap gap-2">
        {actions.map((action, i) => (
          <button
            key={action.label + i}
            type="button"
            disabled={!action.enabled}
            data-focused={i === props.focusedAction}
            className={`focusable rounded-lg px-4 py-2 disabled:opacity-40 ${i === 0 ? "bg-white text-black" : "bg-white/10"}`}
            onClick={() => void action.run()}
          >
            {action.label}
          </button>
        ))}
      </div>
      <div className="grid max-w-3xl gap-1 text-sm">
        {row("Release Date:", formatReleaseDate(text(film.releaseDate)))}
        {row("Added:", formatAddedDate(film.added))}
        {row("Format:", extension)}
        {row("Genre:", text(film.genre))}
        {row("Country:", text(film.country))}
        {tmdb && (
          <button type="button" className="focusable self-start rounded bg-white/10 px-2 py-0.5" onClick={() => void opener.openUrl(tmdb).catch((error: unknown) => console.warn("[movies] failed to open browser URL", error))}>
            TMDB {text(film.tmdb_id) || text(film.tmdb)}
          </button>
        )}
        {row("Cast:", text(film.cast))}
        {row("Director:", text(film.director))}
        {row("5-star rating:", text(film.rating_5based))}
        {text(film.plot) && <p className="mt-2 text-zinc-200">{text(film.plot)}</p>}
      </div>
    </div>
  );
}
