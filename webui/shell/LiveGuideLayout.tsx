import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode, type TouchEvent } from "react";
import { createPortal } from "react-dom";
import { backendClient } from "../sources/backendClient.ts";
import { DevicesScreen } from "../account/DevicesScreen.tsx";
import { PlaylistManagement } from "../account/PlaylistManagement.tsx";
import { AboutPage } from "./AboutPage.tsx";
import { elementByFocusKey } from "../ui/focusKeys.ts";
import { ProviderSetupIssueDialog, type ProviderSetupIssue } from "./ProviderSetupIssueDialog.tsx";
import { SettingsPage } from "./SettingsPage.tsx";
import { ActionMenu, Icon, LoadingScreen, LogoMark, joinClassNames, type ActionMenuItem } from "../ui/index.ts";
import type { MainAppLayoutState } from "./useMainAppState.ts";
import type { PointAnchor } from "../ui/useSelectPress.ts";
import type { Playlist } from "../sources/catalogueCache.ts";
import { guideUrlOf } from "../sources/xmltv.ts";
import { resetLibraryCachesFor } from "../vod/libraryCaches.ts";
import { MoviesPage } from "../vod/MoviesPage.tsx";
import { SearchPage } from "../vod/SearchPage.tsx";
import { SeriesPage } from "../vod/SeriesPage.tsx";
import { ChannelPreview } from "../media/ChannelPreview.tsx";
import { learnChannelLogo, resolveChannelLogo } from "../media/channelLogos.ts";
import { FullscreenLivePlayer } from "../media/FullscreenLivePlayer.tsx";
import { GuideGrid, programsByChannel, rowPrograms } from "../live/GuideGrid.tsx";
import { GuideLoadFailure, GuideStatus } from "../live/GuideStatus.tsx";
import {
  CATEGORY_SIDEBAR_WIDTH,
  MAIN_SIDEBAR_WIDTH,
  NOW_PLAYING_HEIGHT,
  OTHER_PAGE_SIDEBAR_WIDTHS,
  SIDE_NAV_ITEMS,
  channelFocusKey,
  channelsFromStreams,
  cycleId,
  programAt,
  programFocusKey,
  programKey,
  programSelection,
  noGuideSelection,
  type GuideChannel,
  type GuideProgram,
  type GuideSelection,
} from "../media/guideModel.ts";
import { ImageWithFallback } from "../ui/ImageWithFallback.tsx";
import {
  channelItemId,
  clearChannelHistory,
  isFavoritesCategory,
  recentChannels,
  recordChannelPlay,
  streamsOfCategory,
  withFavoritesCategory,
  type ChannelHistoryEntry,
} from "../media/liveCatalogue.ts";
import { programTimeRange, scrollIntoViewNearest } from "../media/liveText.ts";
import { getNativeLiveDriver } from "../media/nativeLiveDriver.ts";
import { PlaylistAccordion } from "../media/PlaylistAccordion.tsx";
import { useReliabilityRecords } from "../media/ReliabilityBadge.tsx";
import type { AppData } from "../live/useAppData.ts";

// The signed-in home screen: the frame of every page (header, side navigation, playlist sidebar)
// and, on the guide page, the now-playing panel with the channel preview above the guide grid.

const PRODUCT_NAME = "Orvane TV";
const SWIPE_MIN_PX = 48;
const MENU_FOCUS_FRAMES = 8;

export type LiveGuideLayoutProps = AppData &
  Omit<MainAppLayoutState, "mode"> & {
    mode?: "mouse" | "dpad";
    onLogout?: () => unknown;
    onWipeDevice?: () => unknown;
    accountLabel?: string;
    enableChannelMenu?: boolean;
    onChannelMenuOpen?: (open: boolean) => void;
  };

const unreachableText = (name: string | undefined) =>
  `${name || "Selected playlist"} is unreachable. Check Xstream URL, username, password, or network, then reopen or refresh.`;

function nextProgramOf(programs: GuideProgram[], current: GuideProgram | null, now: number): GuideProgram | null {
  const after = current ? current.stop : now;
  return programs.find((p) => (current ? p.start >= after : p.start > after)) ?? null;
}

function TaskLines({ messages }: { messages: string[] }) {
  return (
    <ul className="flex flex-col gap-1">
      {messages.map((message, i) => (
        <li key={`${i}:${message}`} className="flex items-center gap-2 text-xs text-zinc-400">
          <span className="h-1.5 w-1.5 animate-pulse rounded-full bg-blue-400" aria-hidden="true" />
          {message}
        </li>
      ))}
    </ul>
  );
}

export function LiveGuideLayout(props: LiveGuideLayoutProps) {
  const {
    playlists,
    playlistsLoading,
    dataByPlaylist,
    epgByPlaylist,
    guideErrorByPlaylist,
    backgroundTasks,
    favoritesByPlaylist,
    currentTime,
    selectedPlaylistId,
    selectedCategoryId,
    focusedChannelIdx,
    previewChannel,
    previewMode,
    playingLocation,
    currentPage,
    sidebarState,
    enableChannelMenu = true,
  } = props;
  const mode: "mouse" | "dpad" = props.mode === "dpad" ? "dpad" : "mouse";
  const menuSource = mode === "dpad" ? "remote" : "pointer";
  const driver = getNativeLiveDriver();
  const playlist: Playlist | undefined = playlists.find((p) => p.id === selectedPlaylistId);
  const data = selectedPlaylistId ? dataByPlaylist[selectedPlaylistId] : undefined;
  const favoriteIds = useMemo(
    () => (selectedPlaylistId && favoritesByPlaylist[selectedPlaylistId]) || new Set<string>(),
    [favoritesByPlaylist, selectedPlaylistId],
  );
  const reliability = useReliabilityRecords(selectedPlaylistId ?? undefined);

  const categoriesByPlaylist = useMemo(() => {
    const map: Record<string, ReturnType<typeof withFavoritesCategory>> = {};
    for (const p of playlists) {
      const entry = dataByPlaylist[p.id];
      map[p.id] = withFavoritesCategory(entry?.categories ?? [], entry?.streams ?? [], favoritesByPlaylist[p.id] ?? new Set());
    }
    return map;
  }, [playlists, dataByPlaylist, favoritesByPlaylist]);
  const categories = selectedPlaylistId ? (categoriesByPlaylist[selectedPlaylistId] ?? []) : [];
  const category = categories.find((c) => c.category_id === selectedCategoryId);

  // Category choice: a real category of the selected playlist, else the first other playlist
  // with one when this one failed.
  const { onCategorySelect } = props;
  useEffect(() => {
    if (!selectedPlaylistId) return;
    const real = categories.filter((c) => !isFavoritesCategory(c.category_id));
    if (categories.length > 0 && (real.length > 0 || !data?.error)) {
      if ((!selectedCategoryId || !categories.some((c) => c.category_id === selectedCategoryId)) && real[0])
        onCategorySelect(selectedPlaylistId, real[0].category_id);
      return;
    }
    if (data?.error && !data.loading) {
      for (const p of playlists) {
        const first = (categoriesByPlaylist[p.id] ?? []).find((c) => !isFavoritesCategory(c.category_id));
        if (first) {
          if (p.id !== selectedPlaylistId) onCategorySelect(p.id, first.category_id);
          return;
        }
      }
    }
  }, [selectedPlaylistId, selectedCategoryId, categories, data?.error, data?.loading, playlists, categoriesByPlaylist, onCategorySelect]);

  // The channel list of the selected category.
  const channels: GuideChannel[] = useMemo(() => {
    if (!data || !selectedCategoryId || !categories.some((c) => c.category_id === selectedCategoryId)) return [];
    if (data.loadedCategoryId !== selectedCategoryId) return [];
    return channelsFromStreams([...streamsOfCategory(data.streams, selectedCategoryId, favoriteIds)]);
  }, [data, selectedCategoryId, categories, favoriteIds]);

  const programs = useMemo(() => (selectedPlaylistId ? (epgByPlaylist[selectedPlaylistId] ?? []) : []), [epgByPlaylist, selectedPlaylistId]);
  const groups = useMemo(() => programsByChannel(programs), [programs]);
  const now = Math.floor(currentTime.getTime() / 1000);
  const [selection, setSelection] = useState<GuideSelection | null>(null);

  const infoRow = channels[focusedChannelIdx] ?? null;
  const playingChannelId = previewMode !== "none" && previewChannel ? `stream_${channelItemId(previewChannel)}` : null;
  const previewRow = previewChannel ? channels.find((c) => channelItemId(c) === channelItemId(previewChannel)) : undefined;
  const previewPrograms = previewRow ? rowPrograms(groups, previewRow) : previewChannel ? (groups.get(previewChannel.id) ?? []) : [];
  const previewCurrent = programAt(previewPrograms, now);
  const previewNext = nextProgramOf(previewPrograms, previewCurrent, now);
  const infoPrograms = infoRow ? rowPrograms(groups, infoRow) : [];
  const infoCurrent = programAt(infoPrograms, now);
  const selectedProgram =
    selection && infoRow && selection.kind === "program" ? (infoPrograms.find((p) => programKey(infoRow.id, p) === selection.programKey) ?? null) : null;

  // History.
  const [history, setHistory] = useState<ChannelHistoryEntry[]>(() => recentChannels());
  useEffect(() => {
    setHistory(recentChannels().filter((e) => !previewChannel || e.channelId !== previewChannel.id));
  }, [playlists, dataByPlaylist]);
  useEffect(() => {
    if (previewMode !== "fullscreen" || !selectedPlaylistId || !previewChannel) return;
    recordChannelPlay(selectedPlaylistId, {
      channelId: previewChannel.id,
      name: previewChannel.name ?? "",
      ...(previewRow?.number ? { number: previewRow.number } : {}),
      ...(previewChannel.streamIcon ? { streamIcon: previewChannel.streamIcon } : {}),
      ...(selectedCategoryId ? { categoryId: selectedCategoryId } : {}),
    });
    setHistory(recentChannels().filter((e) => e.channelId !== previewChannel.id));
  }, [previewMode, selectedPlaylistId, previewChannel?.id, selectedCategoryId]);

  const { onPreviewChannelChange, onPreviewModeChange, onChannelFocusChange } = props;
  const onHistorySelect = useCallback(
    (_playlistId: string, entry: ChannelHistoryEntry) => {
      if (!entry.categoryId) return;
      if (previewChannel && previewChannel.id !== entry.channelId && selectedPlaylistId) {
        recordChannelPlay(selectedPlaylistId, { channelId: previewChannel.id, name: previewChannel.name ?? "" });
        setHistory(recentChannels().filter((e) => e.channelId !== entry.channelId));
      }
      onCategorySelect(entry.playlistId, entry.categoryId);
      onChannelFocusChange(entry.channelId);
      onPreviewChannelChange({ id: entry.channelId, name: entry.name, streamIcon: entry.streamIcon, ...(entry.number ? { number: entry.number } : {}) });
      onPreviewModeChange("fullscreen");
    },
    [previewChannel, selectedPlaylistId, onCategorySelect, onChannelFocusChange, onPreviewChannelChange, onPreviewModeChange],
  );
  const onClearHistory = useCallback(() => {
    clearChannelHistory();
    setHistory([]);
  }, []);

  // Closing the preview stops the native one.
  useEffect(() => {
    if (previewMode === "none") void driver.stopPreview?.();
  }, [previewMode, driver]);

  useEffect(() => {
    const onClosed = () => onPreviewModeChange("bar");
    window.addEventListener("orvane-native-player-closed", onClosed);
    return () => window.removeEventListener("orvane-native-player-closed", onClosed);
  }, [onPreviewModeChange]);

  // Channel stepping in full screen.
  const step = useCallback(
    (direction: "up" | "down") => {
      if (previewMode !== "fullscreen" || !previewChannel || channels.length === 0) return;
      const ids = channels.map((c) => channelItemId(c));
      const next = cycleId(ids, channelItemId(previewChannel), direction, true);
      const row = channels.find((c) => channelItemId(c) === next);
      if (!row) return;
      onPreviewChannelChange({ id: row.id, name: row.name, streamIcon: row.streamIcon, url: row.url, number: row.number } as never);
      onChannelFocusChange(row.id);
    },
    [previewMode, previewChannel, channels, onPreviewChannelChange, onChannelFocusChange],
  );
  useEffect(() => {
    if (previewMode !== "fullscreen") return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "ArrowUp" && event.key !== "ArrowDown") return;
      event.preventDefault();
      step(event.key === "ArrowUp" ? "up" : "down");
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [previewMode, step]);
  const touchStart = useRef<number | null>(null);
  const onTouchStart = (e: TouchEvent) => {
    touchStart.current = e.touches[0]?.clientY ?? null;
  };
  const onTouchEnd = (e: TouchEvent) => {
    const start = touchStart.current;
    touchStart.current = null;
    const end = e.changedTouches[0]?.clientY;
    if (start === null || end === undefined) return;
    const delta = end - start;
    if (Math.abs(delta) < SWIPE_MIN_PX) return;
    step(delta < 0 ? "down" : "up");
  };

  // Menus.
  const [channelMenu, setChannelMenu] = useState<{ idx: number; anchor?: PointAnchor } | null>(null);
  const [programMenu, setProgramMenu] = useState<{ idx: number; programKey: string; anchor?: PointAnchor } | null>(null);
  const [playlistMenu, setPlaylistMenu] = useState<{ playlistId: string; anchor?: PointAnchor } | null>(null);
  const restoreChannel = useRef<string | null>(null);
  const restoreProgram = useRef<string | null>(null);
  const [pendingPlaying, setPendingPlaying] = useState<typeof playingLocation>(null);
  const [issuesOpen, setIssuesOpen] = useState(false);
  const menuOpenReport = props.onChannelMenuOpen;

  const openMenu = useCallback(
    (idx: number, anchor?: PointAnchor, key?: string) => {
      if (!enableChannelMenu) return;
      const row = channels[idx];
      if (!row) return;
      if (key) {
        restoreProgram.current = programFocusKey(row.id, key);
        setProgramMenu({ idx, programKey: key, anchor });
      } else {
        restoreChannel.current = row.id;
        setChannelMenu({ idx, anchor });
      }
      menuOpenReport?.(true);
    },
    [enableChannelMenu, channels, menuOpenReport],
  );

  const focusChannelElement = (channelId: string) => {
    let frames = 0;
    const look = () => {
      const element = elementByFocusKey(channelFocusKey(channelId));
      if (element) {
        onChannelFocusChange(channelId);
        (element.querySelector<HTMLElement>("button:last-of-type") ?? element).focus({ preventScroll: true });
        return;
      }
      if (++frames < MENU_FOCUS_FRAMES) requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  };
  const closeChannelMenu = () => {
    setChannelMenu(null);
    setProgramMenu(null);
    menuOpenReport?.(false);
    if (restoreChannel.current) focusChannelElement(restoreChannel.current);
  };
  const closeProgramMenu = () => {
    setProgramMenu(null);
    menuOpenReport?.(false);
    const key = restoreProgram.current;
    if (key) requestAnimationFrame(() => elementByFocusKey(key)?.focus({ preventScroll: true }));
  };
  const closePlaylistMenu = () => {
    setPlaylistMenu(null);
    menuOpenReport?.(false);
  };

  const toggleFavoriteOf = (row: GuideChannel | null | undefined) => {
    if (row && selectedPlaylistId)
      void props.toggleChannelFavorite(selectedPlaylistId, { stream_id: channelItemId(row), name: row.name, streamIcon: row.streamIcon });
  };

  const onChannelMenuAction = (id: string) => {
    const row = channels[channelMenu?.idx ?? -1] ?? infoRow;
    if (id === "favorite") {
      closeChannelMenu();
      toggleFavoriteOf(row);
      return;
    }
    if (id === "jump-top" || id === "jump-end") {
      const target = id === "jump-top" ? channels[0] : channels.at(-1);
      if (target) {
        restoreChannel.current = target.id;
        onChannelFocusChange(target.id);
      }
    }
    closeChannelMenu();
  };

  const gridScroller = () => document.querySelector<HTMLElement>('[data-testid="epg-scroll-container"]');
  const onProgramMenuAction = (id: string) => {
    const row = channels[programMenu?.idx ?? -1];
    if (id === "favorite") toggleFavoriteOf(row);
    else if (id === "back-to-current" && row) {
      const current = programAt(rowPrograms(groups, row), now);
      const next = current ? programSelection(row.id, current) : noGuideSelection(row.id);
      setSelection(next);
      const scroller = gridScroller();
      if (scroller) scroller.scrollLeft = 0;
      restoreProgram.current = programFocusKey(row.id, next.programKey);
    } else if (id === "back-to-playing" && playingLocation) {
      setPendingPlaying(playingLocation);
      if (playingLocation.playlistId !== selectedPlaylistId || playingLocation.categoryId !== selectedCategoryId)
        onCategorySelect(playingLocation.playlistId, playingLocation.categoryId);
    }
    closeProgramMenu();
  };

  // A pending "back to playing" lands once its category's channels are there.
  useEffect(() => {
    if (!pendingPlaying) return;
    if (pendingPlaying.playlistId !== selectedPlaylistId || pendingPlaying.categoryId !== selectedCategoryId) return;
    const row = channels.find((c) => c.id === pendingPlaying.channelId || channelItemId(c) === channelItemId({ id: pendingPlaying.channelId }));
    if (!row) return;
    const current = programAt(rowPrograms(groups, row), now);
    const next = current ? programSelection(row.id, current) : noGuideSelection(row.id);
    onChannelFocusChange(row.id);
    setSelection(next);
    const key = programFocusKey(row.id, next.programKey);
    restoreProgram.current = key;
    setPendingPlaying(null);
    requestAnimationFrame(() => scrollIntoViewNearest(elementByFocusKey(key)));
  }, [pendingPlaying, selectedPlaylistId, selectedCategoryId, channels, groups, now, onChannelFocusChange]);

  const menuPlaylist = playlists.find((p) => p.id === playlistMenu?.playlistId);
  const onPlaylistMenuAction = (id: string) => {
    const target = playlistMenu?.playlistId;
    closePlaylistMenu();
    if (!target) return;
    if (id === "refresh-categories") void props.refreshPlaylistData(target).catch(() => {});
    else if (id === "refresh-guide") void props.refreshEpg(target);
  };

  // Texts.
  const tasksOfPlaylist = backgroundTasks.filter((t) => t.playlistId === selectedPlaylistId || t.id === "playlists:sync");
  const hasGuideUrl = Boolean(playlist && guideUrlOf(playlist));
  const guideError = selectedPlaylistId ? guideErrorByPlaylist[selectedPlaylistId] : undefined;
  const statusDescription = (() => {
    if (infoCurrent?.description) return infoCurrent.description;
    if (data?.error) return unreachableText(playlist?.name);
    if (tasksOfPlaylist.length > 0)
      return `Preparing guide and channel list${tasksOfPlaylist.length > 1 ? ", syncing additional playlists" : ""}.`;
    if (hasGuideUrl && guideError && programs.length === 0) return guideError;
    if (hasGuideUrl) return "Guide is temporarily empty. This usually clears after the playlist sync finishes and caches are loaded.";
    return "This playlist has no TV guide configured.";
  })();
  const description = selectedProgram
    ? selectedProgram.description || "No program description available."
    : infoRow && !infoCurrent
      ? "No guide data available for this channel."
      : statusDescription;

  const listMessage =
    playlists.length === 0
      ? "No playlists configured. Add one in the web portal."
      : data?.error
        ? unreachableText(playlist?.name)
        : data?.streamsLoading || data?.loading
          ? "Loading channels for selected category..."
          : isFavoritesCategory(selectedCategoryId)
            ? "No favorites"
            : "Select a category to view channels.";

  const title = selectedProgram?.title || infoRow?.name || (category?.category_name as string | undefined) || "Select a category";

  // Menu items.
  const favoriteItem = (row: GuideChannel | null | undefined): ActionMenuItem => {
    const fav = row ? favoriteIds.has(channelItemId(row)) : false;
    return {
      id: "favorite",
      label: fav ? "Remove favorite" : "Add favorite",
      icon: <Icon name={fav ? "star" : "starOutline"} className={joinClassNames("h-4 w-4", fav && "fill-current")} aria-hidden="true" />,
      feedback: "dim-on-press",
    };
  };
  const menuRow = channels[(channelMenu ?? programMenu)?.idx ?? -1];
  const menuHeader = menuRow ? (
    <div className="flex items-center gap-2">
      <span className="flex h-8 w-8 items-center justify-center overflow-hidden text-[10px] text-zinc-400">
        <ImageWithFallback
          src={resolveChannelLogo(menuRow.name, menuRow.streamIcon)}
          alt=""
          className="h-full w-full object-contain"
          fallback="TV"
          onLoadSuccess={(url) => learnChannelLogo(menuRow.name, url)}
        />
      </span>
      <div className="min-w-0">
        <p className="truncate text-sm text-white">{menuRow.name}</p>
        <p className="text-xs text-zinc-400">{`Channel ${menuRow.number}`}</p>
      </div>
    </div>
  ) : null;

  const issues: ProviderSetupIssue[] = playlists
    .filter((p) => dataByPlaylist[p.id]?.error)
    .map((p) => ({ playlistId: p.id, playlistName: p.name, playlistType: p.type, message: dataByPlaylist[p.id]!.error! }));

  const openFullscreen = () => onPreviewModeChange("fullscreen");
  const closePreview = () => {
    onPreviewChannelChange(null);
    onPreviewModeChange("none");
  };

  // Layout.
  if (currentPage === "epg" && props.initialEpgLoading) return <LoadingScreen message="Preparing TV guide..." />;
  if (playlistsLoading && playlists.length === 0) return <LoadingScreen message="Loading playlists..." />;

  const onGuide = currentPage === "epg";
  const sidebarWidth =
    sidebarState === 0
      ? 0
      : onGuide
        ? sidebarState === 1
          ? CATEGORY_SIDEBAR_WIDTH
          : MAIN_SIDEBAR_WIDTH
        : sidebarState === 1
          ? OTHER_PAGE_SIDEBAR_WIDTHS.narrow
          : OTHER_PAGE_SIDEBAR_WIDTHS.wide;
  const activeNav = currentPage === "epg" ? "tv" : currentPage === "series" ? "shows" : currentPage;
  const context: Record<string, string> = { movies: "Movies", series: "Series", search: "Search", about: "About" };
  const headerContext = context[currentPage] ?? `${playlist?.name ?? ""}${category ? ` · ${category.category_name}` : ""}`;

  const accordion = (
    <PlaylistAccordion
      playlists={playlists}
      categoriesByPlaylist={categoriesByPlaylist}
      selectedPlaylistId={selectedPlaylistId}
      selectedCategoryId={selectedCategoryId}
      onCategorySelect={onCategorySelect}
      expandedPlaylists={props.expandedPlaylists}
      onExpandedChange={props.onExpandedPlaylistsChange}
      onScrollPositionChange={props.onAccordionScrollChange}
      initialScrollTop={props.initialAccordionScrollTop}
      loadingPlaylistIds={new Set(playlists.filter((p) => dataByPlaylist[p.id]?.loading).map((p) => p.id))}
      errorsByPlaylist={Object.fromEntries(playlists.map((p) => [p.id, dataByPlaylist[p.id]?.error]))}
      onPlaylistActions={(playlistId, anchor) => {
        setPlaylistMenu({ playlistId, anchor });
        menuOpenReport?.(true);
      }}
      mode={mode}
    />
  );

  const navButton = (item: (typeof SIDE_NAV_ITEMS)[number], wide: boolean) => (
    <button
      key={item.id}
      type="button"
      data-focus-key={`sidebar:${item.id === "tv" ? "nav-epg" : `nav-${item.id}`}`}
      aria-label={wide ? undefined : item.label}
      aria-current={activeNav === item.id ? "page" : undefined}
      className={joinClassNames(
        "focusable flex items-center gap-3 rounded-md px-3 py-2 text-sm",
        activeNav === item.id ? "bg-blue-600/20 text-blue-400" : "text-zinc-300 hover:bg-white/5",
      )}
      onClick={() => props.onNavItemClick(item)}
    >
      <Icon name={item.icon} className="h-4 w-4 shrink-0" aria-hidden="true" />
      {wide ? item.label : null}
    </button>
  );

  let sidebar: ReactNode = null;
  if (sidebarState === 2) {
    sidebar = (
      <>
        <nav aria-label="Main" className="flex w-[180px] shrink-0 flex-col gap-1 border-r border-[#1a2040] p-3">
          <div className="mb-3 flex items-center gap-2">
            <LogoMark size="sm" />
            <span className="text-sm font-semibold">{PRODUCT_NAME}</span>
          </div>
          {SIDE_NAV_ITEMS.map((item) => navButton(item, true))}
          {props.onLogout ? (
            <button type="button" className="focusable mt-2 rounded-md px-3 py-2 text-left text-sm text-red-400 hover:bg-white/5" onClick={() => void props.onLogout?.()}>
              Logout
            </button>
          ) : null}
          <div className="mt-auto rounded-md bg-white/5 p-2 text-xs text-zinc-400">
            <p>Signed in as</p>
            <p className="truncate text-zinc-200">{props.accountLabel}</p>
          </div>
        </nav>
        {onGuide ? <div className="min-w-0 flex-1">{accordion}</div> : null}
      </>
    );
  } else if (sidebarState === 1) {
    sidebar = (
      <>
        <nav aria-label="Main" className="flex w-[52px] shrink-0 flex-col items-center gap-1 border-r border-[#1a2040] py-3">
          <LogoMark size="sm" />
          {SIDE_NAV_ITEMS.filter((item) => item.id !== "about").map((item) => navButton(item, false))}
          {props.onLogout ? (
            <div className="mt-auto flex flex-col gap-1">
              {navButton(SIDE_NAV_ITEMS.find((item) => item.id === "about")!, false)}
              <button type="button" aria-label="Logout" className="focusable rounded-md p-2 text-red-400" onClick={() => void props.onLogout?.()}>
                <Icon name="logout" className="h-4 w-4" aria-hidden="true" />
              </button>
            </div>
          ) : null}
        </nav>
        {onGuide ? <div className="min-w-0 flex-1">{accordion}</div> : null}
      </>
    );
  }

  const fullscreenPlayer =
    previewMode === "fullscreen" && previewChannel
      ? createPortal(
          <div data-testid="live-channel-player-shell" className="fixed inset-0 z-[1000]" onTouchStart={onTouchStart} onTouchEnd={onTouchEnd}>
            <FullscreenLivePlayer
              playlist={playlist}
              channel={previewChannel}
              currentProgram={previewCurrent}
              nextProgram={previewNext}
              onBackToBar={() => onPreviewModeChange("bar")}
              isFavorite={favoriteIds.has(channelItemId(previewChannel))}
              onToggleFavorite={() =>
                selectedPlaylistId &&
                void props.toggleChannelFavorite(selectedPlaylistId, {
                  stream_id: channelItemId(previewChannel),
                  name: previewChannel.name,
                  streamIcon: previewChannel.streamIcon,
                })
              }
              history={history}
              onHistorySelect={onHistorySelect}
              onClearHistory={onClearHistory}
              autoShowChannelInfo
            />
          </div>,
          document.body,
        )
      : null;

  let content: ReactNode;
  if (currentPage === "settings") {
    content = <SettingsPage onBack={props.toggleSidebar} onLogout={props.onLogout} onWipeDevice={props.onWipeDevice} />;
  } else if (currentPage === "playlists") {
    content = (
      <PlaylistManagement
        onBack={() => props.onPageChange("epg")}
        onPlaylistsChanged={async () => void (await props.sync?.())}
        onCategoriesChanged={resetLibraryCachesFor}
        onLogout={props.onLogout}
      />
    );
  } else if (currentPage === "devices") {
    content = <DevicesScreen onBack={() => props.onPageChange("epg")} />;
  } else if (currentPage === "about") {
    content = <AboutPage accountLabel={props.accountLabel} embedded />;
  } else if (currentPage === "movies") {
    content = (
      <MoviesPage
        playlists={playlists}
        mode={mode}
        embedded
        onPageChange={props.onPageChange}
        onCategorySelect={props.onCategorySelect}
        sectionState={props.moviesSectionState}
      />
    );
  } else if (currentPage === "series") {
    content = (
      <SeriesPage
        playlists={playlists}
        mode={mode}
        embedded
        onPageChange={props.onPageChange}
        onCategorySelect={props.onCategorySelect}
        sectionState={props.seriesSectionState}
      />
    );
  } else if (currentPage === "search") {
    content = <SearchPage playlists={playlists} mode={mode} embedded dataByPlaylist={dataByPlaylist} epgByPlaylist={epgByPlaylist} />;
  } else if (currentPage !== "epg") {
    content = <p className="m-auto max-w-md p-8 text-center text-zinc-400">This page is not part of this build yet.</p>;
  } else {
    const showEmptyGuide = channels.length > 0 && programs.length === 0 && !infoCurrent;
    content = (
      <div className="flex min-h-0 flex-1 flex-col">
        <section data-testid="epg-now-playing" className="epg-now-playing flex shrink-0 gap-4 p-3" style={{ height: NOW_PLAYING_HEIGHT }}>
          <div className="epg-preview-wrapper flex shrink-0 flex-col">
            {previewMode === "bar" && previewChannel ? (
              <>
                <div
                  data-testid="live-channel-player-shell"
                  className="epg-preview-shell epg-desktop-preview relative aspect-video"
                  style={{ height: `calc(${NOW_PLAYING_HEIGHT}px - 1.75rem - 1.5rem)` }}
                >
                  <ChannelPreview
                    playlist={playlist}
                    channel={previewChannel}
                    onClose={closePreview}
                    onOpenFullscreen={openFullscreen}
                    suspended={issuesOpen}
                    onStreamReady={() => selectedPlaylistId && props.clearProviderError(selectedPlaylistId)}
                  />
                </div>
                <p className="mt-1 truncate text-xs text-zinc-300">
                  {`${previewChannel.name ?? ""}${previewCurrent ? ` — ${previewCurrent.title}` : ""}`}
                </p>
              </>
            ) : previewMode === "fullscreen" ? null : (
              <div className="epg-preview-placeholder flex h-32 w-56 items-center justify-center rounded-lg bg-[#0d1224] text-zinc-500">
                <Icon name="tv" className="h-8 w-8" aria-hidden="true" />
                {infoRow ? (
                  <span className="ml-2 flex h-8 w-8 items-center justify-center overflow-hidden text-[10px]">
                    <ImageWithFallback src={resolveChannelLogo(infoRow.name, infoRow.streamIcon)} alt="" className="h-full w-full object-contain" fallback="TV" />
                  </span>
                ) : null}
              </div>
            )}
          </div>
          <div className="epg-now-playing-content min-w-0 flex-1">
            <h1 className="epg-program-title truncate text-2xl font-semibold text-white">{title}</h1>
            {infoRow ? <p className="text-sm text-zinc-300">{`${infoRow.number}. ${infoRow.name}`}</p> : null}
            {selectedProgram || infoCurrent ? (
              <p data-testid="current-epg-program" className="text-sm text-zinc-400">
                {programTimeRange(selectedProgram ?? infoCurrent!)}
              </p>
            ) : null}
            {!infoCurrent ? <p className="text-xs text-zinc-500">{`${channels.length} channels in category`}</p> : null}
            {mode === "dpad" ? (
              <p className="text-xs text-zinc-500">
                {category ? `${playlist?.name ?? ""} • ${category.category_name}` : "No category selected"}
              </p>
            ) : null}
            {infoRow && mode === "mouse" ? (
              <button
                type="button"
                className="focusable mt-1 text-yellow-300"
                aria-label={favoriteIds.has(channelItemId(infoRow)) ? "Remove favorite" : "Add favorite"}
                onClick={() => toggleFavoriteOf(infoRow)}
              >
                <Icon name="star" className={joinClassNames("h-4 w-4", favoriteIds.has(channelItemId(infoRow)) && "fill-current")} aria-hidden="true" />
              </button>
            ) : null}
            <p className="mt-1 line-clamp-3 text-sm text-zinc-400">{description}</p>
            <TaskLines messages={tasksOfPlaylist.map((t) => t.message)} />
            {guideError && programs.length > 0 ? <GuideLoadFailure error={guideError} /> : null}
          </div>
        </section>
        {showEmptyGuide ? <GuideStatus taskMessages={tasksOfPlaylist.map((t) => t.message)} hasGuideUrl={hasGuideUrl} guideError={guideError} /> : null}
        {channels.length > 0 && selectedPlaylistId ? (
          <GuideGrid
            playlistId={selectedPlaylistId}
            categoryId={selectedCategoryId}
            channels={channels}
            programs={programs}
            currentTime={currentTime}
            focusedIndex={focusedChannelIdx}
            playingChannelId={playingChannelId}
            favoriteIds={favoriteIds}
            reliability={reliability}
            selection={selection}
            onSelectionChange={setSelection}
            onChannelFocusChange={onChannelFocusChange}
            onChannelMenu={openMenu}
            onCurrentProgramActivate={props.onCurrentProgramActivate}
            mode={mode}
          />
        ) : (
          <p className="m-auto p-8 text-center text-sm text-zinc-400">{listMessage}</p>
        )}
      </div>
    );
  }

  return (
    <div className="flex h-screen w-screen flex-col bg-[#070b14] text-white">
      <header className="epg-mouse-header flex h-14 shrink-0 items-center gap-3 border-b border-[#1a2040] px-3">
        <button type="button" aria-label="Open menu" className="focusable rounded-md p-2 hover:bg-white/10" onClick={props.toggleSidebar}>
          <Icon name="menu" className="h-5 w-5" aria-hidden="true" />
        </button>
        <LogoMark size="sm" />
        <span className="font-semibold">{PRODUCT_NAME}</span>
        <span className="truncate text-sm text-zinc-400">{headerContext}</span>
      </header>
      <div className="flex min-h-0 flex-1">
        <aside className="flex shrink-0 overflow-hidden bg-[#0d111d] transition-[width] duration-200" style={{ width: sidebarWidth }}>
          {sidebar}
        </aside>
        <main className="flex min-w-0 flex-1 flex-col">{content}</main>
      </div>
      {fullscreenPlayer}
      <ActionMenu
        title={menuRow ? `${menuRow.name} menu` : "Channel menu"}
        open={Boolean(channelMenu)}
        mode={mode}
        source={menuSource}
        anchor={channelMenu?.anchor ?? null}
        header={menuHeader}
        items={[
          favoriteItem(menuRow),
          { id: "jump-top", label: "Jump to Top", icon: <Icon name="arrowUp" className="h-4 w-4" aria-hidden="true" /> },
          { id: "jump-end", label: "Jump to End", icon: <Icon name="arrowDown" className="h-4 w-4" aria-hidden="true" /> },
          { id: "cancel", label: "Cancel", tone: "muted" },
        ]}
        onAction={onChannelMenuAction}
        onOpenChange={(open) => !open && closeChannelMenu()}
      />
      <ActionMenu
        title={menuRow ? `${menuRow.name} menu` : "Program menu"}
        open={Boolean(programMenu)}
        mode={mode}
        source={menuSource}
        anchor={programMenu?.anchor ?? null}
        header={menuHeader}
        items={[
          favoriteItem(menuRow),
          { id: "back-to-current", label: "Back to current", icon: <Icon name="arrowLeft" className="h-4 w-4" aria-hidden="true" /> },
          { id: "back-to-playing", label: "Back to playing", tone: "muted", disabled: !previewChannel || !playingLocation },
          { id: "cancel", label: "Cancel", tone: "muted" },
        ]}
        onAction={onProgramMenuAction}
        onOpenChange={(open) => !open && closeProgramMenu()}
      />
      <ActionMenu
        title={menuPlaylist ? `${menuPlaylist.name} menu` : "Playlist menu"}
        open={Boolean(playlistMenu)}
        mode={mode}
        source={menuSource}
        anchor={playlistMenu?.anchor ?? null}
        header={
          menuPlaylist ? (
            <div>
              <p className="text-sm text-white">{menuPlaylist.name}</p>
              <p className="text-xs text-zinc-400">Playlist actions</p>
            </div>
          ) : null
        }
        items={[
          { id: "refresh-categories", label: "Refresh categories", icon: <Icon name="refreshCw" className="h-4 w-4" aria-hidden="true" /> },
          {
            id: "refresh-guide",
            label: "Refresh guide",
            icon: <Icon name="calendar" className="h-4 w-4" aria-hidden="true" />,
            disabled: !menuPlaylist || !guideUrlOf(menuPlaylist),
          },
          { id: "exit", label: "Exit", tone: "muted" },
        ]}
        onAction={onPlaylistMenuAction}
        onOpenChange={(open) => !open && closePlaylistMenu()}
      />
      {backgroundTasks.length > 0 ? (
        <div className="fixed bottom-4 right-4 z-40 max-w-[520px] rounded-lg border border-[#1a2040] bg-[#0d1224]/95 p-3 shadow-xl">
          <p className="text-sm font-semibold text-white">Background activity</p>
          <p className="mb-1 text-xs text-zinc-400">Performance may be slower during the update process</p>
          <TaskLines messages={backgroundTasks.slice(0, 3).map((t) => t.message)} />
          {backgroundTasks.length > 3 ? <p className="text-xs text-zinc-500">{`+${backgroundTasks.length - 3} more`}</p> : null}
        </div>
      ) : null}
      <ProviderSetupIssueDialog
        issues={issues}
        userId={backendClient.authStore.record?.id ?? null}
        onChanged={props.sync}
        onOpenChange={setIssuesOpen}
      />
    </div>
  );
}
