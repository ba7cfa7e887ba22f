import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { PlaylistAccordion, type AccordionDownload } from "../media/PlaylistAccordion.tsx";
import { isEditableTarget } from "../ui/editableTarget.ts";
import { Icon, MarqueeText } from "../ui/index.ts";
import { getCategoryPrefs } from "../sources/accountPrefs.ts";
import { getCategories, readCachedMeta, type Playlist } from "../sources/catalogueCache.ts";
import { fetchAndCacheCategories, fetchAndCacheCategory } from "../sources/catalogueRefresh.ts";
import { getFavoriteIds } from "../sources/favorites.ts";
import type { CatalogueItem } from "../sources/providerDb.ts";
import { getCachedStreams, getCategoryCounts, getStreamPage } from "../sources/streamIndex.ts";
import { activeDownloads, downloadId, downloadedItemIds } from "../media/downloads.ts";
import {
  effectiveSortMode,
  heroArt,
  loadSidebarState,
  loadSortMode,
  offeredSortModes,
  placeholderText,
  saveSidebarState,
  saveSortMode,
  sortItems,
  sortLabel,
  type LibraryItem,
  type SortMode,
} from "./libraryRules.ts";
import { listPlaybackStates, type PlaybackStateRecord } from "../media/playbackState.ts";
import { isRemoteSelect } from "./videoPlayerRules.ts";
import { downloadBadgeText, useDownloads } from "./useDownloads.ts";
import { WatchStatusBadge } from "./WatchStatusBadge.tsx";
import { historyUpdatedEvent } from "./watchHistorySync.ts";
import { text } from "../sources/recordFields.ts";

// The library grid that the films and the series page share: sources and their categories, the
// sorted and paged poster row, the remote's moves, and the switch to the page's detail view.

export interface LibraryPageProps {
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

const SPECIAL = new Set(["my-list", "history", "downloaded"]);
const ROW = 7;

interface CategoryEntry {
  id: string;
  name: string;
  count?: number;
}

interface RowState {
  key: string;
  items: LibraryItem[];
  loaded: number;
  total?: number;
  hasMore: boolean;
  emptyCategoryFetched?: CatalogueItem[];
}

/** Process-lifetime caches of one library: the first page of "all" and the category lists. */
export interface LibraryCaches {
  firstPage: Map<string, { items: CatalogueItem[]; favorites: Set<string> }>;
  categories: Map<string, { categories: CatalogueItem[]; counts: Record<string, number> }>;
}

/** What differs between the films and the series library. */
export interface LibraryConfig {
  type: "vod" | "series";
  testId: string;
  mouseClass: string;
  toItem: (item: CatalogueItem) => LibraryItem;
  sortKey: string;
  sidebarKey: string;
  focusIdField: string;
  focusIndexField: string;
  caches: LibraryCaches;
  placeholderLabel: string;
  placeholderNumbers: boolean;
  texts: {
    all: string;
    heading: string;
    one: string;
    many: string;
    choose: string;
    preparing: string;
    empty: string;
    navLabel: string;
    failedDetect: string;
    failedCategories: string;
    failedCache: string;
    failedPage: string;
    failedMore: string;
  };
}

export function newLibraryCaches(): LibraryCaches {
  return { firstPage: new Map(), categories: new Map() };
}

export function resetLibraryCache(caches: LibraryCaches, sidebarKey: string): void {
  caches.firstPage.clear();
  caches.categories.clear();
  try {
    localStorage.removeItem(sidebarKey);
  } catch {
    // Nothing stored is the same as nothing readable.
  }
}

/** What the page hands its detail view. */
export interface LibraryDetailArgs {
  item: LibraryItem;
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

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

function LibraryPoster({
  item,
  config,
  focused,
  marquee,
  status,
  progress,
  badge,
  onSelect,
  onFocus,
  onBlur,
}: {
  item: LibraryItem;
  config: LibraryConfig;
  focused: boolean;
  /** The title may scroll: the poster is focused (with a mouse, holds the page's focus). */
  marquee: boolean;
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
            <span className="text-2xl font-bold">{placeholderText(item.title, config.placeholderNumbers)}</span>
            <span className="line-clamp-2 text-xs">{item.title}</span>
            <span className="text-[10px] tracking-widest text-zinc-400">{config.placeholderLabel}</span>
          </div>
        )}
        <WatchStatusBadge status={status} progressPercent={progress} />
        {badge && <span className="absolute bottom-1 left-1 rounded bg-black/70 px-1 text-[10px]">{badge}</span>}
        {text(item.rating) && <span className="absolute right-1 top-1 rounded bg-black/70 px-1 text-[10px]">{text(item.rating)}</span>}
      </div>
      <MarqueeText text={item.title} active={marquee} className="px-1 py-1 text-xs" />
    </button>
  );
}

export function LibraryPage(props: LibraryPageProps & { config: LibraryConfig; renderDetail: (args: LibraryDetailArgs) => ReactNode }) {
  const { playlists, mode = "dpad", onPageChange, initialDetail, config } = props;
  const { type, texts, caches } = config;
  const pageSize = mode === "mouse" ? 60 : ROW;
  const stored = useMemo(() => loadSidebarState(config.sidebarKey, config.focusIdField, config.focusIndexField), []);

  // Sources with films: a source whose cached meta counts no films is left out.
  const [shownSources, setShownSources] = useState<Playlist[]>([]);
  useEffect(() => {
    let current = true;
    Promise.all(playlists.map(async (p) => ((await readCachedMeta(p.id))?.[type === "vod" ? "vod_count" : "series_count"] === 0 ? undefined : p))).then(
      (kept) => current && setShownSources(kept.filter((p): p is Playlist => Boolean(p))),
      (error: unknown) => {
        console.warn(texts.failedDetect, error);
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

  const [sortMode, setSortMode] = useState<SortMode>(() => loadSortMode(config.sortKey));
  const [sortMenuOpen, setSortMenuOpen] = useState(false);
  const [favorites, setFavorites] = useState<Set<string>>(new Set());
  const [historyVersion, setHistoryVersion] = useState(0);
  const downloads = useDownloads();
  // A film shows its own download; a series one of its episodes' downloads, an unfinished one first.
  const activeRecordOf = (item: LibraryItem) => {
    if (type === "vod") return downloads.recordOf(downloadId("vod", playlistId, item.itemId));
    const episodes = activeDownloads(downloads.records, "series", playlistId).filter((r) => r.itemId === item.itemId);
    return episodes.find((r) => r.state !== "ready") ?? episodes[0];
  };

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
    const cached = caches.categories.get(playlistId);
    if (cached) {
      setCategoryData({ playlistId, ...cached });
      return;
    }
    let current = true;
    setLoadingSources((ids) => [...ids, playlistId]);
    (async () => {
      await nextFrame();
      const prefs = await getCategoryPrefs(playlistId, type);
      let categories = await getCategories(playlistId, type, prefs);
      if (categories.length === 0) {
        await fetchAndCacheCategories(playlistId, type);
        categories = await getCategories(playlistId, type, prefs);
      }
      const counts = await getCategoryCounts(playlistId, type);
      caches.categories.set(playlistId, { categories, counts });
      if (current) setCategoryData({ playlistId, categories, counts });
    })()
      .catch((error: unknown) => console.warn(texts.failedCategories, error))
      .finally(() => setLoadingSources((ids) => ids.filter((id) => id !== playlistId)));
    return () => {
      current = false;
    };
  }, [playlistId, type, caches, texts]);
  const categoriesKnown = playlistId !== undefined && categoryData?.playlistId === playlistId;

  const historyRecords = useMemo(
    () => (playlistId ? listPlaybackStates(playlistId, type).sort((a, b) => b.lastPlayedAt.localeCompare(a.lastPlayedAt)) : []),
    // The history is read again on every announced change.
    [playlistId, historyVersion],
  );
  const downloadedIds = useMemo(() => downloadedItemIds(downloads.records, type, playlistId), [downloads.records, playlistId]);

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
      { id: "all", name: texts.all },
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
  // Only a provider category waits for the category list; "all" and the special ones read at once.
  const waitsForCategories = !SPECIAL.has(categoryId) && categoryId !== "all" && !categoriesKnown;
  useEffect(() => {
    const gen = ++generation.current;
    if (!playlistId) return;
    const stale = () => gen !== generation.current;
    const isProvider = !SPECIAL.has(categoryId) && categoryId !== "all";
    void getFavoriteIds(playlistId, type).then((ids) => !stale() && setFavorites(ids));
    if (waitsForCategories) return;
    const key = rowKey;
    (async () => {
      if (categoryId === "all") {
        const cached = caches.firstPage.get(playlistId);
        if (cached && cached.items.length >= pageSize) {
          setRow({ key, items: cached.items.map(config.toItem), loaded: cached.items.length, hasMore: true });
        } else {
          setRow((r) => (r.key === key ? r : { key, items: [], loaded: 0, hasMore: false }));
          setRowLoading(true);
        }
      } else setRowLoading(true);
      await nextFrame();
      if (stale()) return;
      if (SPECIAL.has(categoryId)) {
        const all = await getCachedStreams(playlistId, type);
        if (!stale()) setRow({ key, items: all.map(config.toItem), loaded: all.length, total: all.length, hasMore: false });
        return;
      }
      const page = await getStreamPage(playlistId, type, { categoryId: isProvider ? categoryId : undefined, offset: 0, limit: pageSize });
      if (stale()) return;
      if (categoryId === "all") {
        caches.firstPage.set(playlistId, { items: page.streams, favorites: await getFavoriteIds(playlistId, type) });
      }
      if (isProvider && page.streams.length === 0) {
        const fetched = await fetchAndCacheCategory(playlistId, type, categoryId);
        if (stale()) return;
        setRow({
          key,
          items: fetched.slice(0, pageSize).map(config.toItem),
          loaded: Math.min(pageSize, fetched.length),
          total: fetched.length,
          hasMore: fetched.length > pageSize,
          emptyCategoryFetched: fetched,
        });
        return;
      }
      setRow({ key, items: page.streams.map(config.toItem), loaded: page.streams.length, total: page.total ?? undefined, hasMore: page.hasMore });
    })()
      .catch((error: unknown) => console.warn(categoryId === "all" ? texts.failedCache : texts.failedPage, error))
      .finally(() => !stale() && setRowLoading(false));
  }, [playlistId, categoryId, waitsForCategories, pageSize, rowKey, type, caches, config, texts]);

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
        const page = await getStreamPage(playlistId, type, { categoryId: isProvider ? categoryId : undefined, offset: row.loaded, limit: pageSize });
        streams = page.streams;
        hasMore = page.hasMore;
        if (!isProvider) total = page.total ?? total;
      }
      if (gen !== generation.current) return;
      setRow((r) => ({ ...r, items: [...r.items, ...streams.map(config.toItem)], loaded: r.loaded + streams.length, total, hasMore }));
    } catch (error) {
      console.warn(texts.failedMore, error);
    } finally {
      loadingMore.current = false;
    }
  }, [playlistId, categoryId, row, rowKey, pageSize, type, config, texts]);

  // Filtering and order.
  const rowItems = row.key === rowKey ? row.items : [];
  const shownItems = useMemo(() => {
    if (categoryId === "history") {
      const order = new Map(historyRecords.map((r, i) => [r.itemId, i]));
      const present = rowItems.filter((item) => order.has(item.itemId));
      const known = new Set(present.map((item) => item.itemId));
      const snapshots: LibraryItem[] = historyRecords
        .filter((r) => !known.has(r.itemId))
        .map((r) => ({
          stream_id: r.itemId,
          itemId: r.itemId,
          name: r.title,
          title: r.title,
          category_id: "history",
          stream_icon: r.thumbnail,
          poster: r.thumbnail,
          isHistorySnapshot: true,
        }));
      return [...present, ...snapshots].sort((a, b) => (order.get(a.itemId) ?? Infinity) - (order.get(b.itemId) ?? Infinity));
    }
    const kept =
      categoryId === "my-list"
        ? rowItems.filter((item) => favorites.has(item.itemId))
        : categoryId === "downloaded"
          ? rowItems.filter((item) => downloadedIds.has(item.itemId))
          : categoryId === "all"
            ? rowItems
            : rowItems.filter((item) => text(item.category_id) === categoryId);
    return sortItems(kept, effectiveSortMode(sortMode, kept));
  }, [categoryId, rowItems, historyRecords, favorites, downloadedIds, sortMode]);
  const appliedSort = effectiveSortMode(sortMode, shownItems);

  // The stored focus comes back once, when the stored category's films arrive, unless something else chose a film.
  const restore = useRef(
    !initialDetail && stored?.selectedPlaylistId && stored.selectedCategoryId
      ? { id: stored.focusedItemId, index: stored.focusedItemIndex }
      : undefined,
  );
  const [focusIndex, setFocusIndex] = useState(0);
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
  const [detailItem, setDetailItem] = useState<LibraryItem | undefined>(() =>
    initialDetail ? config.toItem({ ...initialDetail.stream, ...initialDetail.details }) : undefined,
  );

  // The sidebar's open sources and scroll position outlive the page; with none stored the selected source opens.
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set(stored?.expandedPlaylistIds ?? []));
  const [sidebarScrollTop, setSidebarScrollTop] = useState(stored?.accordionScrollTop ?? 0);
  const expansionSeeded = useRef(expanded.size > 0);
  useEffect(() => {
    if (!playlistId || expansionSeeded.current) return;
    expansionSeeded.current = true;
    setExpanded(new Set([playlistId]));
  }, [playlistId]);

  useEffect(() => {
    const wanted = restore.current;
    if (!wanted || row.key !== rowKey || shownItems.length === 0) return;
    if (rowKey !== `${stored?.selectedPlaylistId}|${stored?.selectedCategoryId}`) {
      restore.current = undefined;
      return;
    }
    const found = wanted.id ? shownItems.findIndex((item) => item.itemId === wanted.id) : -1;
    if (found < 0 && shownItems.length <= wanted.index && row.hasMore) {
      void loadMore();
      return;
    }
    restore.current = undefined;
    setFocusIndex(found >= 0 ? found : Math.min(wanted.index, shownItems.length - 1));
  }, [row.key, rowKey, shownItems, row.hasMore, loadMore]);

  useEffect(() => {
    if (view !== "grid" || !playlistId || restore.current) return;
    saveSidebarState(config.sidebarKey, config.focusIdField, config.focusIndexField, {
      selectedPlaylistId: playlistId,
      selectedCategoryId: categoryId,
      expandedPlaylistIds: [...expanded],
      accordionScrollTop: sidebarScrollTop,
      focusedItemId: focused?.itemId ?? null,
      focusedItemIndex: focusIndex,
    });
  }, [view, playlistId, categoryId, focused, focusIndex, expanded, sidebarScrollTop]);

  const chooseSource = (nextPlaylistId: string) => {
    restore.current = undefined;
    setSelection({ playlistId: nextPlaylistId, categoryId: "all" });
    setHistoryVersion((v) => v + 1);
    setFocusIndex(0);
    setView("grid");
  };

  const chooseCategory = (nextPlaylistId: string, nextCategoryId: string) => {
    restore.current = undefined;
    setSelection({ playlistId: nextPlaylistId, categoryId: nextCategoryId });
    setFocusIndex(0);
    setView("grid");
    props.onCategorySelect?.(nextPlaylistId, nextCategoryId);
    props.onRequestCloseSidebars?.();
  };

  const openDetail = (item: LibraryItem) => {
    restore.current = undefined;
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
    // The next key may come before the re-render; it moves on from here.
    keyState.current.focusIndex = target;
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
    document.querySelector<HTMLElement>(`[data-testid='${config.testId}'] button[data-focused='true']`)?.focus();
  }, [view, mode, focusIndex, config.testId]);

  // Keyboard.
  // Read by the key handler at the time of the key: a key can arrive before this render's effects run.
  const keyState = useRef({ view, sortMenuOpen, topFocus, focusIndex, shownItems, goToIndex });
  keyState.current = { view, sortMenuOpen, topFocus, focusIndex, shownItems, goToIndex };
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
        if (isEditableTarget(event.target)) return;
        event.preventDefault();
        if (s.view === "detail") {
          if (initialDetail) props.onInitialDetailBack?.();
          else setView("grid");
        } else onPageChange?.("epg");
        return;
      }
      // While the sidebar holds the focus, its own moves apply.
      if (event.target instanceof Element && event.target.closest("[data-library-sidebar]")) return;
      const select = isRemoteSelect(event) || event.charCode === 13 || event.charCode === 23;
      if (s.view === "detail") {
        // Keys inside a detail area with its own moves (the episodes) are that area's.
        if (event.target instanceof Element && event.target.closest("[data-own-keys]")) return;
        // The information scrolls by page keys, and for films (no episode area below) by up and down too.
        const pageKeys: Record<string, number> = { PageDown: 120, PageUp: -120, ...(type === "vod" ? { ArrowDown: 120, ArrowUp: -120 } : {}) };
        const scroll = pageKeys[event.key];
        if (scroll !== undefined) {
          event.preventDefault();
          document.querySelector(`[data-testid='${config.testId}'] [data-detail-scroll]`)?.scrollBy?.({ top: scroll, behavior: "smooth" });
          return;
        }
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
      if (mode !== "dpad" || isEditableTarget(event.target)) return;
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
        else s.goToIndex(s.focusIndex + step);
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

  // The watch state is read once per render, not once or twice per poster.
  const watchStates = new Map(playlistId ? listPlaybackStates(playlistId, type).map((state) => [state.itemId, state]) : []);
  const progressOf = (state: PlaybackStateRecord | undefined) =>
    state?.positionSeconds && state.durationSeconds ? (state.positionSeconds / state.durationSeconds) * 100 : undefined;

  // The detail view lies over the grid, which stays mounted so that the row and the sidebar keep
  // their scroll positions for the way back.
  let detailView: ReactNode = null;
  if ((view === "detail" || view === "player") && detailItem && playlistId) {
    const detailSource = source ?? playlists.find((p) => p.id === playlistId);
    if (detailSource) {
      detailView = (
        <div className="absolute inset-0 isolate overflow-hidden">
          {props.renderDetail({
            item: detailItem,
            source: detailSource,
            favorites,
            onFavoritesChange: setFavorites,
            downloads,
            actionsRef: detailActions,
            focusedAction: actionIndex,
            inHistory: historyRecords.some((r) => r.itemId === detailItem.itemId),
            onHistoryChange: () => setHistoryVersion((v) => v + 1),
            onPlayerChange: (open) => setView(open ? "player" : "detail"),
            playerOpen: view === "player",
            onBack: () => (initialDetail ? props.onInitialDetailBack?.() : setView("grid")),
          })}
        </div>
      );
    }
  }

  const sidebarCategories = playlistId
    ? { [playlistId]: categories.map((c) => ({ category_id: c.id, category_name: c.name, category_count: c.count ?? null })) }
    : {};
  const sidebarDownloads: Record<string, AccordionDownload[]> = playlistId ? { [playlistId]: activeDownloads(downloads.records, type, playlistId) } : {};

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
      <p>{[`${counterTotal} ${counterTotal === 1 ? texts.one : texts.many}`, source?.name, `Sorted by ${sortLabel(appliedSort)}`].filter(Boolean).join(" • ")}</p>
      <p className="text-zinc-400">{texts.choose}</p>
    </div>
  );
  const hero = heroArt(shownItems, focused ? shownItems.indexOf(focused) : -1, detailView ? detailItem : undefined);

  return (
    <div data-testid={config.testId} className={`relative flex h-full w-full text-white ${mode === "mouse" ? config.mouseClass : ""}`}>
      {hero && <img src={hero} alt="" className="absolute inset-0 -z-10 h-full w-full object-cover opacity-20" />}
      <div className={`flex h-full w-full min-w-0 ${detailView ? "invisible" : ""}`} inert={Boolean(detailView)} aria-hidden={detailView ? true : undefined}>
      <nav aria-label={texts.navLabel} data-library-sidebar className="w-64 shrink-0 border-r border-white/10">
        <PlaylistAccordion
          playlists={shownSources}
          categoriesByPlaylist={sidebarCategories}
          selectedPlaylistId={playlistId ?? null}
          selectedCategoryId={categoryId}
          onCategorySelect={chooseCategory}
          onPlaylistSelect={chooseSource}
          expandedPlaylists={expanded}
          onExpandedChange={setExpanded}
          initialScrollTop={stored?.accordionScrollTop ?? 0}
          onScrollPositionChange={setSidebarScrollTop}
          autoExpandPlaylists={false}
          loadingPlaylistIds={new Set(loadingSources)}
          downloadItemsByPlaylist={sidebarDownloads}
          onDownloadCancel={(id) => {
            const record = downloads.recordOf(id);
            if (record) void downloads.cancel(record);
          }}
          onArrowLeft={props.onRequestOpenMainSidebar}
          mode={mode}
        />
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
                        saveSortMode(config.sortKey, id);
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
          <h2 className="text-xl font-semibold">{category?.name ?? texts.heading}</h2>
          <span data-testid="library-counter" className="text-sm text-zinc-400">
            {shownItems.length === 0 ? "0 / 0" : `${Math.min(focusIndex + 1, shownItems.length)} / ${counterTotal}`}
          </span>
        </div>
        {shownItems.length === 0 ? (
          <p className="text-zinc-400">{rowLoading ? texts.preparing : texts.empty}</p>
        ) : (
          <div
            data-testid="library-row"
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
              const state = watchStates.get(item.itemId);
              const record = activeRecordOf(item);
              return (
                <LibraryPoster
                  key={`${item.itemId}-${offset + i}`}
                  item={item}
                  config={config}
                  focused={offset + i === focusIndex}
                  marquee={offset + i === focusIndex && (mode === "dpad" || posterFocused)}
                  status={state?.status}
                  progress={progressOf(state)}
                  badge={downloadBadgeText(record)}
                  onFocus={() => {
                    // With a remote the focus index leads and the page focus follows it.
                    if (mode !== "mouse") return;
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
      {detailView}
    </div>
  );
}

