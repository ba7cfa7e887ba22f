import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { currentWindow } from "../native/index.ts";
import { isEditableTarget } from "../ui/editableTarget.ts";
import {
  FAVORITES_CATEGORY_ID,
  normalizeSectionState,
  readSavedAppState,
  restoreAppState,
  saveAppState,
  type CategoryLike,
  type SectionState,
} from "../sources/savedAppState.ts";
import type { PlayingLocation, PreviewChannel, PreviewMode } from "../live/guideSession.ts";

// The signed-in main application's own state: which page, source, category and sidebar show, the
// live preview, and the saved app state that brings the last view back after a restart.

export interface LiveChannel {
  stream_id?: string | number;
  series_id?: string | number;
  name?: string;
  stream_icon?: string;
  url?: string;
  category_id?: string;
  [field: string]: unknown;
}

export interface PlaylistLiveData {
  categories: CategoryLike[];
  streams: LiveChannel[];
  loading: boolean;
  error: string | null;
  synced: boolean;
  loadedCategoryId: string | null;
  streamsLoading: boolean;
}

/** What the main application takes from the live catalogue state. */
export interface MainAppData {
  playlists: { id: string }[];
  dataByPlaylist: Record<string, PlaylistLiveData | undefined>;
  favoritesByPlaylist: Record<string, Set<string> | undefined>;
  loadLiveCategoryStreams(playlistId: string, categoryId: string): Promise<unknown>;
  sync(): unknown;
  [field: string]: unknown;
}

export interface CatalogueHelpers {
  withFavoritesCategory(categories: CategoryLike[], streams: LiveChannel[], favoriteIds: Set<string>): CategoryLike[];
  streamsOfCategory(streams: LiveChannel[], categoryId: string, favoriteIds: Set<string>): LiveChannel[];
  stopNativePreview(): void;
  startWatchHistorySync(): void;
}

export interface NavItem {
  id: string;
  label?: string;
  icon?: string;
}

const SIDEBAR_PAGES: Record<string, [page: string, sidebar: number]> = {
  search: ["search", 2],
  movies: ["movies", 2],
  shows: ["series", 2],
  playlists: ["playlists", 0],
  devices: ["devices", 0],
  about: ["about", 0],
};

function channelKey(channel: LiveChannel, index: number): string {
  if (channel.stream_id !== undefined && channel.stream_id !== null && channel.stream_id !== "")
    return `stream_${channel.stream_id}`;
  if (channel.series_id !== undefined && channel.series_id !== null && channel.series_id !== "")
    return String(channel.series_id);
  return String(index);
}

function resizeWindow(): void {
  void (async () => {
    try {
      await currentWindow.setSize(1400, 900);
      await currentWindow.setResizable(true);
    } catch {
      // No shell, or the window may not be resized: the window keeps its size.
    }
  })();
}

export function useMainAppState(data: MainAppData, helpers: CatalogueHelpers) {
  const { playlists, dataByPlaylist, favoritesByPlaylist, loadLiveCategoryStreams, sync } = data;
  const [currentPage, setCurrentPage] = useState("epg");
  const [selectedPlaylistId, setSelectedPlaylistId] = useState<string | null>(null);
  const [selectedCategoryId, setSelectedCategoryId] = useState<string | null>(null);
  const [sidebarState, setSidebarState] = useState(0);
  const [moviesSectionState, setMoviesSectionState] = useState<SectionState>(normalizeSectionState(null));
  const [seriesSectionState, setSeriesSectionState] = useState<SectionState>(normalizeSectionState(null));
  const [focusedChannelIdx, setFocusedChannelIdx] = useState(0);
  const [previewChannel, setPreviewChannel] = useState<PreviewChannel | null>(null);
  const [previewMode, setPreviewMode] = useState<PreviewMode>("none");
  const [playingLocation, setPlayingLocation] = useState<PlayingLocation | null>(null);
  const [expandedPlaylists, setExpandedPlaylists] = useState<Set<string>>(() => new Set());
  const [accordionScrollTop, setAccordionScrollTop] = useState(0);
  const [restored, setRestored] = useState(false);
  const [initialEpgReady, setInitialEpgReady] = useState(false);

  const { stopNativePreview, startWatchHistorySync } = helpers;
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    startWatchHistorySync();
    resizeWindow();
  }, [startWatchHistorySync]);

  const sourceIds = useMemo(() => playlists.map((p) => p.id), [playlists]);
  const selectedData = selectedPlaylistId ? dataByPlaylist[selectedPlaylistId] : undefined;
  const favoriteIds = (selectedPlaylistId && favoritesByPlaylist[selectedPlaylistId]) || new Set<string>();
  const categoriesWithFavorites = selectedData
    ? helpers.withFavoritesCategory(selectedData.categories, selectedData.streams, favoriteIds)
    : [];

  // Restore once, when the first non-empty source list arrives.
  useEffect(() => {
    if (restored || sourceIds.length === 0) return;
    try {
      const categories = new Map<string, CategoryLike[]>();
      for (const id of sourceIds) {
        const loaded = dataByPlaylist[id]?.categories;
        if (loaded) categories.set(id, loaded);
      }
      const state = restoreAppState(readSavedAppState(), sourceIds, categories);
      setCurrentPage(state.currentPage);
      setSelectedPlaylistId(state.selectedPlaylistId);
      setSelectedCategoryId(state.selectedCategoryId);
      setExpandedPlaylists(new Set(state.expandedPlaylistIds));
      setAccordionScrollTop(state.accordionScrollTop);
      setMoviesSectionState(state.moviesSectionState);
      setSeriesSectionState(state.seriesSectionState);
    } catch {
      setSelectedPlaylistId(sourceIds[0] ?? null);
    }
    setRestored(true);
  }, [restored, sourceIds, dataByPlaylist]);

  const closePreview = useCallback(() => {
    setPreviewChannel(null);
    setPreviewMode("none");
    setPlayingLocation(null);
    stopNativePreview();
  }, [stopNativePreview]);

  // A source that went away (deleted, switched off) gives way to the first one left.
  useEffect(() => {
    if (selectedPlaylistId === null || sourceIds.includes(selectedPlaylistId)) return;
    setSelectedPlaylistId(sourceIds[0] ?? null);
    setSelectedCategoryId(null);
    setFocusedChannelIdx(0);
    closePreview();
  }, [selectedPlaylistId, sourceIds, closePreview]);

  // The selection rules that keep a valid source and category once restored.
  const realCategoryIds = categoriesWithFavorites
    .map((c) => c.category_id)
    .filter((id) => id !== FAVORITES_CATEGORY_ID);
  const firstReal = realCategoryIds[0] ?? null;
  const selectedCategoryKnown = categoriesWithFavorites.some((c) => c.category_id === selectedCategoryId);
  useEffect(() => {
    if (!restored) return;
    if (selectedPlaylistId === null) {
      if (sourceIds.length > 0) setSelectedPlaylistId(sourceIds[0]!);
      return;
    }
    if (firstReal === null) return;
    if (selectedCategoryId === null || !selectedCategoryKnown) setSelectedCategoryId(firstReal);
  }, [restored, selectedPlaylistId, selectedCategoryId, sourceIds, firstReal, selectedCategoryKnown]);

  // Load the channels of the chosen category on the guide page.
  const loadedCategoryId = selectedData?.loadedCategoryId ?? null;
  const streamsLoading = selectedData?.streamsLoading ?? false;
  const dataReady = Boolean(selectedData && !selectedData.loading && selectedData.synced);
  useEffect(() => {
    if (currentPage !== "epg" || !selectedPlaylistId || !selectedCategoryId || !dataReady || !selectedCategoryKnown) return;
    if (loadedCategoryId === selectedCategoryId && !streamsLoading) return;
    loadLiveCategoryStreams(selectedPlaylistId, selectedCategoryId).catch((error) =>
      console.warn("[desktop] failed to load category streams", error),
    );
  }, [currentPage, selectedPlaylistId, selectedCategoryId, dataReady, selectedCategoryKnown, loadedCategoryId, streamsLoading, loadLiveCategoryStreams]);

  // The guide's first loading screen ends once, and never comes back.
  const hasCategories = (selectedData?.categories.length ?? 0) > 0;
  const selectedError = selectedData?.error ?? null;
  const selectedLoading = selectedData?.loading ?? true;
  useEffect(() => {
    if (!restored || initialEpgReady) return;
    if (
      currentPage !== "epg" ||
      sourceIds.length === 0 ||
      selectedError !== null ||
      (selectedCategoryId !== null && loadedCategoryId === selectedCategoryId && !streamsLoading) ||
      (selectedData !== undefined && !selectedLoading && !hasCategories)
    ) {
      setInitialEpgReady(true);
    }
  }, [restored, initialEpgReady, currentPage, sourceIds.length, selectedError, selectedCategoryId, loadedCategoryId, streamsLoading, selectedData, selectedLoading, hasCategories]);
  const initialEpgLoading = currentPage === "epg" && sourceIds.length > 0 && !initialEpgReady;

  // Every change after the restore is saved.
  useEffect(() => {
    if (!restored) return;
    saveAppState({
      currentPage,
      selectedPlaylistId,
      selectedCategoryId,
      expandedPlaylistIds: [...expandedPlaylists],
      accordionScrollTop,
      moviesSectionState,
      seriesSectionState,
    });
  }, [restored, currentPage, selectedPlaylistId, selectedCategoryId, expandedPlaylists, accordionScrollTop, moviesSectionState, seriesSectionState]);

  const onPageChange = useCallback(
    (page: string) => {
      if (page !== "epg") closePreview();
      if (page === "epg" && currentPage === "playlists") void sync();
      setCurrentPage(page);
    },
    [closePreview, currentPage, sync],
  );

  const onNavItemClick = useCallback(
    (item: NavItem) => {
      if (item.id !== "tv") closePreview();
      if (item.id === "tv") {
        setCurrentPage("epg");
        return;
      }
      const target = SIDEBAR_PAGES[item.id];
      if (!target) return;
      setCurrentPage(target[0]);
      setSidebarState(target[1]);
    },
    [closePreview],
  );

  const onCategorySelect = useCallback(
    (playlistId: string, categoryId: string) => {
      if (currentPage === "movies") {
        setMoviesSectionState({ selectedPlaylistId: playlistId, selectedCategoryId: categoryId });
        return;
      }
      if (currentPage === "series") {
        setSeriesSectionState({ selectedPlaylistId: playlistId, selectedCategoryId: categoryId });
        return;
      }
      setSelectedPlaylistId(playlistId);
      setSelectedCategoryId(categoryId);
      setFocusedChannelIdx(0);
      saveAppState({ selectedPlaylistId: playlistId, selectedCategoryId: categoryId });
      setSidebarState(0);
    },
    [currentPage],
  );

  const toggleSidebar = useCallback(() => setSidebarState((s) => (s === 0 ? 2 : 0)), []);

  const onCurrentProgramActivate = useCallback(
    (channel: { id: string | number; name?: string; streamIcon?: string; url?: string }) => {
      const preview: PreviewChannel = { id: String(channel.id), name: channel.name, streamIcon: channel.streamIcon, url: channel.url };
      if (previewMode === "bar" && previewChannel?.id === preview.id) {
        setPreviewMode("fullscreen");
        return;
      }
      setPlayingLocation({
        playlistId: selectedPlaylistId ?? "",
        categoryId: selectedCategoryId ?? "",
        channelId: preview.id,
      });
      setPreviewChannel(preview);
      setPreviewMode("bar");
    },
    [previewMode, previewChannel, selectedPlaylistId, selectedCategoryId],
  );

  const onChannelFocusChange = useCallback(
    (key: string) => {
      if (!selectedData || selectedData.streams.length === 0 || !selectedCategoryId) return;
      if (selectedData.loadedCategoryId !== selectedCategoryId) return;
      const channels = [...helpers.streamsOfCategory(selectedData.streams, selectedCategoryId, favoriteIds)].sort((a, b) =>
        String(a.name ?? "").localeCompare(String(b.name ?? "")),
      );
      const index = channels.findIndex((channel, i) => channelKey(channel, i) === key);
      if (index >= 0) setFocusedChannelIdx(index);
    },
    [selectedData, selectedCategoryId, favoriteIds, helpers],
  );

  // Escape or Backspace: first the guide scrolls back to its start, then the sidebar closes.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" && event.key !== "Backspace") return;
      if (isEditableTarget(event.target)) return;
      const scroller = document.querySelector<HTMLElement>('[data-testid="epg-scroll-container"]');
      if (currentPage === "epg" && scroller && scroller.scrollLeft > 1) {
        scroller.scrollLeft = 0;
        scroller.dispatchEvent(new Event("scroll", { bubbles: true }));
        event.preventDefault();
        return;
      }
      if (sidebarState > 0) {
        event.preventDefault();
        setSidebarState(0);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [currentPage, sidebarState]);

  return {
    initialEpgLoading,
    currentPage,
    selectedPlaylistId,
    selectedCategoryId,
    focusedChannelIdx,
    playingLocation,
    sidebarState,
    sidebarFocusColumn: "categories" as const,
    onSidebarFocusColumnChange: () => {},
    previewChannel,
    previewMode,
    onPreviewChannelChange: setPreviewChannel,
    onPreviewModeChange: setPreviewMode,
    moviesSectionState,
    seriesSectionState,
    expandedPlaylists,
    initialAccordionScrollTop: accordionScrollTop,
    mode: "mouse" as const,
    onPageChange,
    onNavItemClick,
    onCategorySelect,
    toggleSidebar,
    onSidebarStateChange: setSidebarState,
    onExpandedPlaylistsChange: setExpandedPlaylists,
    onAccordionScrollChange: setAccordionScrollTop,
    onCurrentProgramActivate,
    onChannelFocusChange,
  };
}

export type MainAppLayoutState = ReturnType<typeof useMainAppState>;
