import { STARTUP_STEP_TEXT, type PlaybackStartupStatus } from "./videoPlayerRules.ts";

/** What the start-up is waiting for, from where, and for how long now. */
export function PlayerStartupPanel({ status, now }: { status: PlaybackStartupStatus; now: number }) {
  return (
    <div
      role="status"
      aria-label="Preparing playback status"
      className="absolute left-1/2 top-1/2 w-[28rem] max-w-[90vw] -translate-x-1/2 -translate-y-1/2 rounded-xl bg-black/70 p-6 text-center"
    >
      <div data-testid="playback-startup-spinner" className="mx-auto mb-3 h-8 w-8 animate-spin rounded-full border-4 border-white/30 border-t-white" />
      <h2 className="text-lg font-semibold">Preparing playback</h2>
      <p>{STARTUP_STEP_TEXT[status.step]}</p>
      <p className="text-sm text-white/70">Source: {status.sourceLabel}</p>
      {status.detail && <p className="text-xs text-white/60">{status.detail}</p>}
      <p className="text-xs text-white/60">Elapsed: {Math.max(0, Math.floor((now - status.startedAt) / 1000))}s</p>
    </div>
  );
}
