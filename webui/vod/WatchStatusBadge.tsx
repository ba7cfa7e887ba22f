import { Icon, joinClassNames } from "../ui/index.ts";
import type { PlaybackStatus } from "../media/playbackState.ts";

export interface WatchStatusBadgeProps {
  status?: PlaybackStatus;
  /** Played share of an "in_progress" title, 0 to 100; none hides the bar. */
  progressPercent?: number;
  size?: "poster" | "episode";
}

/** The "Watched" or "In progress" label in a poster's or episode tile's top-left corner. */
export function WatchStatusBadge({ status, progressPercent, size = "poster" }: WatchStatusBadgeProps) {
  if (!status) return null;
  const watched = status === "watched";
  const small = size === "episode";
  const showBar = status === "in_progress" && typeof progressPercent === "number" && Number.isFinite(progressPercent);
  return (
    <div
      data-testid="watch-status-badge"
      data-status={status}
      aria-hidden="true"
      className="pointer-events-none absolute top-2 left-2 flex flex-col gap-1"
    >
      <span
        className={joinClassNames(
          "inline-flex items-center gap-1 rounded px-1.5 py-0.5 font-semibold text-white shadow",
          watched ? "bg-green-600/90" : "bg-blue-600/90",
          small ? "text-[10px]" : "text-xs",
        )}
      >
        <Icon name={watched ? "check" : "play"} size={small ? 10 : 12} />
        {watched ? "Watched" : "In progress"}
      </span>
      {showBar && (
        <span className="block h-1 w-full overflow-hidden rounded bg-white/25">
          <span
            className="block h-full bg-blue-500"
            style={{ width: `${Math.min(100, Math.max(0, progressPercent))}%` }}
          />
        </span>
      )}
    </div>
  );
}
