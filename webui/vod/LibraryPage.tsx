import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { PlaylistAccordion, type AccordionDownload } from "../media/PlaylistAccordion.tsx";
import { activeDownloads, downloadId, downloadedItemIds } from "../media/downloads.ts";
import { listPlaybackStates } from "../media/playbackState.ts";
import { text } from "../sources/recordFields.ts";
import { effectiveSortMode, heroArt, loadSidebarState, loadSortMode, saveSortMode, type LibraryItem, type SortMode } from "./libraryRules.ts";
import { shownItemsOf } from "./libraryShownItems.ts";
import { SPECIAL, ROW, type LibraryConfig, type LibraryDetailArgs, type LibraryPageProps } from "./libraryTypes.ts";
import { LibraryHeader } from "./LibraryHeader.tsx";
import { LibraryRow } from "./LibraryRow.tsx";
import { LibrarySortMenu } from "./LibrarySortMenu.tsx";
import { useDownloads } from "./useDownloads.ts";
import { categoryEntriesOf, useLibraryCategories } from "./useLibraryCategories.ts";
import { useLibraryFocusRestore, useStoredFocus } from "./useLibraryFocusRestore.ts";
import { useLibraryKeys, type LibraryKeyState, type LibraryView, type TopFocus } from "./useLibraryKeys.ts";
import { useLibrarySidebar, useSaveLibraryState } from "./useLibraryPersistence.ts";
import { useLibraryRow } from "./useLibraryRow.ts";
import { useLibrarySources } from "./useLibrarySources.ts";
import { historyUpdatedEvent } from "./watchHistorySync.ts";

// The library grid that the films and the series page share: sources and their categories, the
// sorted and paged poster row, the remote's moves, and the switch to the page's detail view.

export { newLibraryCaches, resetLibraryCache } from "./libraryTypes.ts";
export type { LibraryCaches, LibraryConfig, LibraryDetailArgs, LibraryPageProps } from "./libraryTypes.ts";

export function LibraryPage(props: LibraryPageProps & { config: LibraryConfig; renderDetail: (args: LibraryDetailArgs) => ReactNode }) {
  const { playlists, mode = "dpad", onPageChange, initialDetail, config } = props;
  const { type, texts, caches } = config;
  const pageSize = mode === "mouse" ? 60 : ROW;
  const stored = useMemo(() => loadSidebarState(config.sidebarKey, config.focusIdField, config.focusIndexField), []);

  const shownSources = useLibrarySources(playlists, type, texts.failedDetect);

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

  const { categoryData, categoriesKnown, loadingSources } = useLibraryCategories(playlistId, type, caches, texts);

  const historyRecords = useMemo(
    () => (playlistId ? listPlaybackStates(playlistId, type).sort((a, b) => b.lastPlayedAt.localeCompare(a.lastPlayedAt)) : []),
    // The history is read again on every announced change.
    [playlistId, historyVersion],
  );
  const downloadedIds = useMemo(() => downloadedItemIds(downloads.records, type, playlistId), [downloads.records, playlistId]);
  const categories = useMemo(
    () => categoryEntriesOf(categoryData, favorites.size, downloadedIds.size, texts.all),
    [categoryData, favorites, downloadedIds],
  );

  const categoryId =
    SPECIAL.has(selection.categoryId) || selection.categoryId === "all"
      ? selection.categoryId
      : categoriesKnown && !categories.some((c) => c.id === selection.categoryId)
        ? "all"
        : selection.categoryId;
  const { row, rowKey, rowItems, rowLoading, loadMore } = useLibraryRow(playlistId, categoryId, categoriesKnown, pageSize, config, setFavorites);

  // Filtering and order.
  const shownItems = useMemo(
    () => shownItemsOf(categoryId, rowItems, historyRecords, favorites, downloadedIds, sortMode),
    [categoryId, rowItems, historyRecords, favorites, downloadedIds, sortMode],
  );
  const appliedSort = effectiveSortMode(sortMode, shownItems);

  // The stored focus comes back once, when the stored category's films arrive, unless something else chose a film.
  const restore = useStoredFocus(stored, Boolean(initialDetail));
  const [focusIndex, setFocusIndex] = useState(0);
  const [topFocus, setTopFocus] = useState<TopFocus>();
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
  const [view, setView] = useState<LibraryView>(initialDetail ? "detail" : "grid");
  const [detailItem, setDetailItem] = useState<LibraryItem | undefined>(() =>
    initialDetail ? config.toItem({ ...initialDetail.stream, ...initialDetail.details }) : undefined,
  );

  const { expanded, setExpanded, sidebarScrollTop, setSidebarScrollTop } = useLibrarySidebar(stored, playlistId);
  useLibraryFocusRestore(restore, stored, row, rowKey, shownItems, loadMore, setFocusIndex);
  useSaveLibraryState(config, restore, { view, playlistId, categoryId, focused, focusIndex, expanded, sidebarScrollTop });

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
  const keyState = useRef<LibraryKeyState>({ view, sortMenuOpen, topFocus, focusIndex, shownItems, goToIndex });
  keyState.current = { view, sortMenuOpen, topFocus, focusIndex, shownItems, goToIndex };
  const detailActions = useRef<HTMLDivElement>(null);
  const [actionIndex, setActionIndex] = useState(0);
  useLibraryKeys(keyState, {
    type,
    mode,
    testId: config.testId,
    openedOnDetail: Boolean(initialDetail),
    detailActions,
    pageChange: onPageChange,
    initialDetailBack: props.onInitialDetailBack,
    openMainSidebar: props.onRequestOpenMainSidebar,
    setSortMenuOpen,
    setView,
    setTopFocus,
    setActionIndex,
    openDetail,
  });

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
        <LibraryHeader
          focused={focused}
          counterTotal={counterTotal}
          texts={texts}
          sourceName={source?.name}
          appliedSort={appliedSort}
          topFocus={topFocus}
          onSearch={() => onPageChange?.("search")}
          onSettings={() => setSortMenuOpen((o) => !o)}
          sortMenu={
            sortMenuOpen && (
              <LibrarySortMenu
                items={shownItems}
                applied={appliedSort}
                onChoose={(id) => {
                  setSortMode(id);
                  saveSortMode(config.sortKey, id);
                  setSortMenuOpen(false);
                }}
                onClose={() => setSortMenuOpen(false)}
              />
            )
          }
        />
        <div className="flex items-baseline justify-between">
          <h2 className="text-xl font-semibold">{category?.name ?? texts.heading}</h2>
          <span data-testid="library-counter" className="text-sm text-zinc-400">
            {shownItems.length === 0 ? "0 / 0" : `${Math.min(focusIndex + 1, shownItems.length)} / ${counterTotal}`}
          </span>
        </div>
        <LibraryRow
          items={shownItems}
          focusIndex={focusIndex}
          mode={mode}
          posterFocused={posterFocused}
          config={config}
          playlistId={playlistId}
          loading={rowLoading}
          activeRecordOf={activeRecordOf}
          loadMore={loadMore}
          onFocusIndex={setFocusIndex}
          onPosterFocused={setPosterFocused}
          onOpen={openDetail}
        />
      </main>
      </div>
      {detailView}
    </div>
  );
}

