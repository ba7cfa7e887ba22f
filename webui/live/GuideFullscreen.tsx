import { useCallback, useEffect, useRef, useState, type TouchEvent } from "react";
import { createPortal } from "react-dom";
import { cycleId, programAt, type GuideProgram } from "../media/guideModel.ts";
import { FullscreenLivePlayer } from "../media/FullscreenLivePlayer.tsx";
import { channelItemId, clearChannelHistory, recentChannels, recordChannelPlay, type ChannelHistoryEntry } from "../media/liveCatalogue.ts";
import type { GuideSessionProps } from "./guideSession.ts";
import type { AppData } from "./useAppData.ts";
import { previewProgramsOf, type GuideModel } from "./useGuideModel.ts";

// The previewed channel in full screen over every page: the arrow keys and vertical swipes step
// through the category's channels, and each channel played here goes into the recent history.

const SWIPE_MIN_PX = 48;

export type GuideFullscreenProps = Pick<AppData, "playlists" | "dataByPlaylist" | "toggleChannelFavorite"> &
  Omit<GuideSessionProps, "focusedChannelIdx" | "playingLocation" | "onCurrentProgramActivate"> & { model: GuideModel };

function nextProgramOf(programs: GuideProgram[], current: GuideProgram | null, now: number): GuideProgram | null {
  const after = current ? current.stop : now;
  return programs.find((p) => (current ? p.start >= after : p.start > after)) ?? null;
}

export function GuideFullscreen(props: GuideFullscreenProps) {
  const { model, playlists, dataByPlaylist, previewChannel, previewMode, selectedPlaylistId, selectedCategoryId } = props;
  const { onPreviewChannelChange, onPreviewModeChange, onChannelFocusChange, onCategorySelect } = props;
  const { channels, now } = model;
  const { row: previewRow, programs: previewPrograms } = previewProgramsOf(model, previewChannel);
  const previewCurrent = programAt(previewPrograms, now);
  const previewNext = nextProgramOf(previewPrograms, previewCurrent, now);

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

  if (previewMode !== "fullscreen" || !previewChannel) return null;
  return createPortal(
    <div data-testid="live-channel-player-shell" className="fixed inset-0 z-[1000]" onTouchStart={onTouchStart} onTouchEnd={onTouchEnd}>
      <FullscreenLivePlayer
        playlist={model.playlist}
        channel={previewChannel}
        currentProgram={previewCurrent}
        nextProgram={previewNext}
        onBackToBar={() => onPreviewModeChange("bar")}
        isFavorite={model.favoriteIds.has(channelItemId(previewChannel))}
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
  );
}
