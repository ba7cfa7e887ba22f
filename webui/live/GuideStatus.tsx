import { joinClassNames } from "../ui/index.ts";

// What the guide page says about the selected playlist's guide: why it shows no programmes, or why
// the last load of a guide failed while an older one stays on screen.

export interface GuideStatusProps {
  /** The messages of the playlist's running tasks; a guide is being prepared while there are any. */
  taskMessages: string[];
  hasGuideUrl: boolean;
  /** Why the last load of the guide failed, when it did. */
  guideError?: string;
}

function statusTexts({ taskMessages, hasGuideUrl, guideError }: GuideStatusProps): [string, string] {
  if (taskMessages.length > 0) {
    return [
      "Preparing TV guide",
      "First sync can take a few minutes while channels and schedules are cached on this device. Playback may feel slower during this work.",
    ];
  }
  if (!hasGuideUrl) return ["No TV guide configured", "Channels can still play, but this playlist needs an XMLTV guide URL for program listings."];
  return ["TV guide not ready", guideError ?? "No schedule data is cached for this playlist yet. Use Update guide from Playlists if this does not clear."];
}

/** The box shown in place of an empty guide. */
export function GuideStatus(props: GuideStatusProps) {
  const [title, text] = statusTexts(props);
  const preparing = props.taskMessages.length > 0;
  return (
    <div data-testid="epg-empty-guide-state" className="mx-3 mb-2 rounded-lg border border-[#1a2040] bg-[#0d1224] p-3">
      <p className="flex items-center gap-2 text-xs uppercase text-zinc-400">
        <span className={joinClassNames("h-2 w-2 rounded-full bg-blue-400", preparing && "animate-pulse")} aria-hidden="true" />
        Guide status
      </p>
      <p className="text-sm font-semibold text-white">{title}</p>
      <p data-testid="epg-guide-status-text" className={joinClassNames("text-xs", !preparing && props.guideError ? "text-amber-300" : "text-zinc-400")}>
        {text}
      </p>
      {preparing ? <p className="text-xs text-zinc-500">{props.taskMessages.join(" · ")}</p> : null}
    </div>
  );
}

/** The line under the now-playing text when a guide is shown from the cache but would not load anew. */
export function GuideLoadFailure({ error }: { error: string }) {
  return (
    <p data-testid="epg-guide-error" role="status" className="mt-1 text-xs text-amber-300">
      {error}
    </p>
  );
}
