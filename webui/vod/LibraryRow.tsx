import { listPlaybackStates, type PlaybackStateRecord } from "../media/playbackState.ts";
import type { DownloadRecord } from "../media/downloads.ts";
import type { LibraryItem } from "./libraryRules.ts";
import { ROW, type LibraryConfig } from "./libraryTypes.ts";
import { LibraryPoster } from "./LibraryPoster.tsx";
import { downloadBadgeText } from "./useDownloads.ts";

const progressOf = (state: PlaybackStateRecord | undefined) =>
  state?.positionSeconds && state.durationSeconds ? (state.positionSeconds / state.durationSeconds) * 100 : undefined;

/**
 * The poster row: with a remote the seven posters of the focused one's block, with a mouse all
 * loaded ones, loading more as the end scrolls near; the wheel scrolls it sideways.
 */
export function LibraryRow({
  items,
  focusIndex,
  mode,
  posterFocused,
  config,
  playlistId,
  loading,
  activeRecordOf,
  loadMore,
  onFocusIndex,
  onPosterFocused,
  onOpen,
}: {
  items: LibraryItem[];
  focusIndex: number;
  mode: "dpad" | "mouse";
  posterFocused: boolean;
  config: LibraryConfig;
  playlistId: string | undefined;
  loading: boolean;
  activeRecordOf: (item: LibraryItem) => DownloadRecord | undefined;
  loadMore: () => Promise<void>;
  onFocusIndex: (index: number) => void;
  onPosterFocused: (focused: boolean) => void;
  onOpen: (item: LibraryItem) => void;
}) {
  const blockStart = Math.floor(focusIndex / ROW) * ROW;
  const rendered = mode === "dpad" ? items.slice(blockStart, blockStart + ROW) : items;
  const offset = mode === "dpad" ? blockStart : 0;
  // The watch state is read once per render, not once or twice per poster.
  const watchStates = new Map(playlistId ? listPlaybackStates(playlistId, config.type).map((state) => [state.itemId, state]) : []);

  if (items.length === 0) return <p className="text-zinc-400">{loading ? config.texts.preparing : config.texts.empty}</p>;
  return (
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
        return (
          <LibraryPoster
            key={`${item.itemId}-${offset + i}`}
            item={item}
            config={config}
            focused={offset + i === focusIndex}
            marquee={offset + i === focusIndex && (mode === "dpad" || posterFocused)}
            status={state?.status}
            progress={progressOf(state)}
            badge={downloadBadgeText(activeRecordOf(item))}
            onFocus={() => {
              // With a remote the focus index leads and the page focus follows it.
              if (mode !== "mouse") return;
              onFocusIndex(offset + i);
              onPosterFocused(true);
            }}
            onBlur={() => onPosterFocused(false)}
            onSelect={() => {
              onFocusIndex(offset + i);
              onOpen(item);
            }}
          />
        );
      })}
    </div>
  );
}
