import { clockText } from "./videoPlayerRules.ts";
import type { MenuKind } from "./PlayerTrackMenu.tsx";

interface PlayerControlsProps {
  title: string;
  infoLine: string;
  position: number;
  duration?: number;
  now: number;
  paused: boolean;
  hasAudioTracks: boolean;
  hasSubtitleTracks: boolean;
  onSeekBy: (seconds: number) => void;
  onTogglePlay: () => void;
  onMenu: (kind: MenuKind) => void;
  onClose: () => void;
}

function control(glyph: string, label: string, name: string, action: () => void, disabled = false, primary = false) {
  return (
    <button
      type="button"
      aria-label={name}
      disabled={disabled}
      onClick={action}
      className={`focusable flex min-w-14 flex-col items-center rounded-lg px-3 py-2 disabled:opacity-40 ${primary ? "bg-white text-black" : "bg-white/10"}`}
    >
      <span aria-hidden>{glyph}</span>
      <span className="text-xs">{label}</span>
    </button>
  );
}

/** The time, the title and the buttons shown over the picture while the pointer or a key moves. */
export function PlayerControls({ title, infoLine, position, duration, now, paused, hasAudioTracks, hasSubtitleTracks, onSeekBy, onTogglePlay, onMenu, onClose }: PlayerControlsProps) {
  const remaining = duration !== undefined ? Math.max(0, Math.floor(duration - position)) : undefined;
  const endsAt = remaining !== undefined ? new Date(now + remaining * 1000).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" }) : undefined;
  const progressPercent = duration ? Math.min(100, Math.max(0, (position / duration) * 100)) : 0;
  return (
    <div className="absolute inset-0 flex flex-col justify-between bg-gradient-to-b from-black/60 via-transparent to-black/80 p-6">
      <div data-player-topbar>
        <p className="text-sm tabular-nums">
          {clockText(position)}
          {duration !== undefined && ` / ${clockText(duration)}`}
          {remaining !== undefined && ` ${clockText(remaining)} left · Ends ${endsAt}`}
        </p>
        <h1 className="text-2xl font-semibold">{title}</h1>
        <p className="text-white/80">{infoLine}</p>
        <div className="mt-2 flex gap-2 text-xs">
          <span className="rounded border border-white/40 px-1">AUTO</span>
          <span className="rounded border border-white/40 px-1">STEREO</span>
        </div>
      </div>
      <div>
        <div className="mb-4 h-1 w-full rounded bg-white/20" role="progressbar" aria-valuenow={Math.round(progressPercent)}>
          <div className="h-1 rounded bg-white" style={{ width: `${progressPercent}%` }} />
        </div>
        <div className="flex justify-center gap-3">
          {control("↺", "60", "Rewind 60 seconds", () => onSeekBy(-60))}
          {control("◀◀", "10", "Rewind 10 seconds", () => onSeekBy(-10))}
          {paused ? control("▶", "Play", "Play", onTogglePlay, false, true) : control("Ⅱ", "Pause", "Pause", onTogglePlay, false, true)}
          {control("▶▶", "10", "Fast-forward 10 seconds", () => onSeekBy(10))}
          {control("↻", "60", "Fast-forward 60 seconds", () => onSeekBy(60))}
          {control("♫", "Audio", "Audio", () => onMenu("audio"), !hasAudioTracks)}
          {control("CC", "Subtitles", "Subtitles", () => onMenu("captions"), !hasSubtitleTracks)}
          {control("⚙", "Speed", "Speed", () => onMenu("settings"))}
          {control("↩", "Back", "Back", onClose)}
        </div>
      </div>
    </div>
  );
}
