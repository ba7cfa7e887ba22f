import { useState, type ReactNode } from "react";
import { backendClient } from "../sources/backendClient.ts";
import { DevicesScreen } from "../account/DevicesScreen.tsx";
import { PlaylistManagement } from "../account/PlaylistManagement.tsx";
import { Icon, LoadingScreen, LogoMark, TaskLines } from "../ui/index.ts";
import { resetLibraryCachesFor } from "../vod/libraryCaches.ts";
import { MoviesPage } from "../vod/MoviesPage.tsx";
import { SearchPage } from "../vod/SearchPage.tsx";
import { SeriesPage } from "../vod/SeriesPage.tsx";
import { CATEGORY_SIDEBAR_WIDTH, MAIN_SIDEBAR_WIDTH, OTHER_PAGE_SIDEBAR_WIDTHS, type GuideSelection } from "../media/guideModel.ts";
import { GuideCategorySidebar } from "../live/GuideCategorySidebar.tsx";
import { GuideFullscreen } from "../live/GuideFullscreen.tsx";
import { LiveGuidePage } from "../live/LiveGuidePage.tsx";
import type { AppData } from "../live/useAppData.ts";
import { useGuideModel } from "../live/useGuideModel.ts";
import { useNativePreviewEvents } from "../live/useNativePreviewEvents.ts";
import { AboutPage } from "./AboutPage.tsx";
import { ProviderSetupIssueDialog, type ProviderSetupIssue } from "./ProviderSetupIssueDialog.tsx";
import { SettingsPage } from "./SettingsPage.tsx";
import { PRODUCT_NAME, SideNavigation } from "./SideNavigation.tsx";
import type { MainAppLayoutState } from "./useMainAppState.ts";

// The signed-in home screen: the frame of every page (header, side navigation, the guide's
// playlist sidebar) around the page `currentPage` names, with the full-screen live player, the
// background activity and the playlists' setup issues over all of them.

export type LiveGuideLayoutProps = AppData &
  Omit<MainAppLayoutState, "mode"> & {
    mode?: "mouse" | "dpad";
    onLogout?: () => unknown;
    onWipeDevice?: () => unknown;
    accountLabel?: string;
    enableChannelMenu?: boolean;
    onChannelMenuOpen?: (open: boolean) => void;
  };

export function LiveGuideLayout(props: LiveGuideLayoutProps) {
  const { playlists, playlistsLoading, dataByPlaylist, epgByPlaylist, backgroundTasks, currentPage, sidebarState, enableChannelMenu = true } = props;
  const mode: "mouse" | "dpad" = props.mode === "dpad" ? "dpad" : "mouse";
  const model = useGuideModel(props);
  const { playlist, category } = model;
  const [guideSelection, setGuideSelection] = useState<GuideSelection | null>(null);
  const [issuesOpen, setIssuesOpen] = useState(false);
  useNativePreviewEvents(props.previewMode, props.onPreviewModeChange);

  const issues: ProviderSetupIssue[] = playlists
    .filter((p) => dataByPlaylist[p.id]?.error)
    .map((p) => ({ playlistId: p.id, playlistName: p.name, playlistType: p.type, message: dataByPlaylist[p.id]!.error! }));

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
  const context: Record<string, string> = { movies: "Movies", series: "Series", search: "Search", about: "About" };
  const headerContext = context[currentPage] ?? `${playlist?.name ?? ""}${category ? ` · ${category.category_name}` : ""}`;

  const sidebar: ReactNode =
    sidebarState !== 1 && sidebarState !== 2 ? null : (
      <>
        <SideNavigation
          wide={sidebarState === 2}
          currentPage={currentPage}
          accountLabel={props.accountLabel}
          onNavItemClick={props.onNavItemClick}
          onLogout={props.onLogout}
        />
        {onGuide ? (
          <div className="min-w-0 flex-1">
            <GuideCategorySidebar {...props} model={model} mode={mode} onMenuOpen={props.onChannelMenuOpen} />
          </div>
        ) : null}
      </>
    );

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
    content = (
      <LiveGuidePage
        {...props}
        model={model}
        mode={mode}
        enableChannelMenu={enableChannelMenu}
        selection={guideSelection}
        onSelectionChange={setGuideSelection}
        suspended={issuesOpen}
      />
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
      <GuideFullscreen {...props} model={model} />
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
