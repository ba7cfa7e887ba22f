import { Icon, joinClassNames, TaskLines } from "../ui/index.ts";
import { ImageWithFallback } from "../ui/ImageWithFallback.tsx";
import { guideUrlOf } from "../sources/xmltv.ts";
import { ChannelPreview } from "../media/ChannelPreview.tsx";
import { resolveChannelLogo } from "../media/channelLogos.ts";
import { NOW_PLAYING_HEIGHT, programAt, programKey, type GuideChannel, type GuideSelection } from "../media/guideModel.ts";
import { channelItemId } from "../media/liveCatalogue.ts";
import { programTimeRange } from "../media/liveText.ts";
import { useReliabilityRecords } from "../media/ReliabilityBadge.tsx";
import { GuideGrid, rowPrograms } from "./GuideGrid.tsx";
import type { GuideSessionProps } from "./guideSession.ts";
import { channelListMessage, emptyGuideTexts, guideStatusText } from "./guideTexts.ts";
import type { AppData } from "./useAppData.ts";
import { useGuideMenus } from "./useGuideMenus.tsx";
import { previewProgramsOf, type GuideModel } from "./useGuideModel.ts";

// The TV guide page: the now-playing panel with the channel preview above the guide grid of the
// chosen category.

export type LiveGuidePageProps = Pick<
  AppData,
  "playlists" | "backgroundTasks" | "guideErrorByPlaylist" | "currentTime" | "toggleChannelFavorite" | "clearProviderError"
> &
  GuideSessionProps & {
    model: GuideModel;
    mode: "mouse" | "dpad";
    enableChannelMenu: boolean;
    onChannelMenuOpen?: (open: boolean) => void;
    /** The guide's selected cell, kept by the frame so that it outlives a visit to another page. */
    selection: GuideSelection | null;
    onSelectionChange(selection: GuideSelection | null): void;
    /** While a dialog covers the page the preview holds its playback. */
    suspended: boolean;
  };

export function LiveGuidePage(props: LiveGuidePageProps) {
  const { model, mode, playlists, backgroundTasks, currentTime, selection, onSelectionChange } = props;
  const { selectedPlaylistId, selectedCategoryId, focusedChannelIdx, previewChannel, previewMode, onPreviewChannelChange, onPreviewModeChange } = props;
  const { playlist, data, favoriteIds, category, channels, programs, groups, now } = model;
  const reliability = useReliabilityRecords(selectedPlaylistId ?? undefined);

  const infoRow = channels[focusedChannelIdx] ?? null;
  const playingChannelId = previewMode !== "none" && previewChannel ? `stream_${channelItemId(previewChannel)}` : null;
  const previewCurrent = programAt(previewProgramsOf(model, previewChannel).programs, now);
  const infoPrograms = infoRow ? rowPrograms(groups, infoRow) : [];
  const infoCurrent = programAt(infoPrograms, now);
  const selectedProgram =
    selection && infoRow && selection.kind === "program" ? (infoPrograms.find((p) => programKey(infoRow.id, p) === selection.programKey) ?? null) : null;

  const toggleFavoriteOf = (row: GuideChannel | null | undefined) => {
    if (row && selectedPlaylistId)
      void props.toggleChannelFavorite(selectedPlaylistId, { stream_id: channelItemId(row), name: row.name, streamIcon: row.streamIcon });
  };
  const { openMenu, menus } = useGuideMenus({
    ...props,
    infoRow,
    onMenuOpen: props.onChannelMenuOpen,
    onSelectionChange,
    toggleFavoriteOf,
  });

  const tasksOfPlaylist = backgroundTasks.filter((t) => t.playlistId === selectedPlaylistId || t.id === "playlists:sync");
  const hasGuideUrl = Boolean(playlist && guideUrlOf(playlist));
  // A guide that would not load says why: in place of the programmes, or beside the cached ones.
  const guideError = selectedPlaylistId ? props.guideErrorByPlaylist[selectedPlaylistId] : undefined;
  const emptyGuideError = programs.length === 0 ? guideError : undefined;
  const description = selectedProgram
    ? selectedProgram.description || "No program description available."
    : infoRow && !infoCurrent
      ? "No guide data available for this channel."
      : infoCurrent?.description || guideStatusText({
          playlistName: playlist?.name,
          error: data?.error,
          taskCount: tasksOfPlaylist.length,
          hasGuideUrl,
          guideError: emptyGuideError,
        });
  const title = selectedProgram?.title || infoRow?.name || (category?.category_name as string | undefined) || "Select a category";
  const showEmptyGuide = channels.length > 0 && programs.length === 0 && !infoCurrent;
  const emptyGuide = emptyGuideTexts({ taskCount: tasksOfPlaylist.length, hasGuideUrl, guideError: emptyGuideError });

  const closePreview = () => {
    onPreviewChannelChange(null);
    onPreviewModeChange("none");
  };

  return (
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
                  onOpenFullscreen={() => onPreviewModeChange("fullscreen")}
                  suspended={props.suspended}
                  onStreamReady={() => selectedPlaylistId && props.clearProviderError(selectedPlaylistId)}
                />
              </div>
              <p className="mt-1 truncate text-xs text-zinc-300">{`${previewChannel.name ?? ""}${previewCurrent ? ` — ${previewCurrent.title}` : ""}`}</p>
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
            <p className="text-xs text-zinc-500">{category ? `${playlist?.name ?? ""} • ${category.category_name}` : "No category selected"}</p>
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
          {guideError && programs.length > 0 ? (
            <p data-testid="epg-guide-error" role="status" className="mt-1 text-xs text-amber-300">
              {guideError}
            </p>
          ) : null}
        </div>
      </section>
      {showEmptyGuide ? (
        <div data-testid="epg-empty-guide-state" className="mx-3 mb-2 rounded-lg border border-[#1a2040] bg-[#0d1224] p-3">
          <p className="flex items-center gap-2 text-xs uppercase text-zinc-400">
            <span className={joinClassNames("h-2 w-2 rounded-full bg-blue-400", tasksOfPlaylist.length > 0 && "animate-pulse")} aria-hidden="true" />
            Guide status
          </p>
          <p className="text-sm font-semibold text-white">{emptyGuide.title}</p>
          <p data-testid="epg-guide-status-text" className={joinClassNames("text-xs", emptyGuideError && tasksOfPlaylist.length === 0 ? "text-amber-300" : "text-zinc-400")}>
            {emptyGuide.detail}
          </p>
          {tasksOfPlaylist.length > 0 ? <p className="text-xs text-zinc-500">{tasksOfPlaylist.map((t) => t.message).join(" · ")}</p> : null}
        </div>
      ) : null}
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
          onSelectionChange={onSelectionChange}
          onChannelFocusChange={props.onChannelFocusChange}
          onChannelMenu={openMenu}
          onCurrentProgramActivate={props.onCurrentProgramActivate}
          mode={mode}
        />
      ) : (
        <p className="m-auto p-8 text-center text-sm text-zinc-400">
          {channelListMessage({
            playlistCount: playlists.length,
            playlistName: playlist?.name,
            error: data?.error,
            loading: Boolean(data?.streamsLoading || data?.loading),
            categoryId: selectedCategoryId,
          })}
        </p>
      )}
      {menus}
    </div>
  );
}
