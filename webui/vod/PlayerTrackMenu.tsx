import type { RefObject } from "react";
import type { HlsTracks } from "./vodHls.ts";

const SPEEDS = [0.5, 1, 1.25, 1.5, 2];

export type MenuKind = "audio" | "captions" | "settings";

interface PlayerTrackMenuProps {
  menu: MenuKind;
  menuRef: RefObject<HTMLDivElement | null>;
  tracks: HlsTracks & { speed: number };
  onAudio: (index: number) => void;
  /** -1 turns the captions off. */
  onSubtitle: (index: number) => void;
  onSpeed: (value: number) => void;
}

/** The audio, captions or speed choice open over the controls. */
export function PlayerTrackMenu({ menu, menuRef, tracks, onAudio, onSubtitle, onSpeed }: PlayerTrackMenuProps) {
  const { audioTracks, subtitleTracks, selectedAudio, selectedSubtitle, speed } = tracks;
  return (
    <div ref={menuRef} role="dialog" aria-label={`${menu} menu`} className="absolute bottom-28 right-6 flex min-w-48 flex-col gap-1 rounded-xl bg-black/90 p-3">
      {menu === "audio" &&
        (audioTracks.length === 0 ? (
          <p>No audio tracks available</p>
        ) : (
          audioTracks.map((track, i) => (
            <button key={i} type="button" data-selected={i === selectedAudio} className="focusable rounded px-3 py-1 text-left" onClick={() => onAudio(i)}>
              {i === selectedAudio ? "✓ " : ""}
              {track.label}
            </button>
          ))
        ))}
      {menu === "captions" && (
        <>
          <p className="font-semibold">Captions</p>
          <button type="button" data-selected={selectedSubtitle < 0} className="focusable rounded px-3 py-1 text-left" onClick={() => onSubtitle(-1)}>
            {selectedSubtitle < 0 ? "✓ " : ""}Off
          </button>
          {subtitleTracks.length === 0 ? (
            <p>No captions available</p>
          ) : (
            subtitleTracks.map((track, i) => (
              <button key={i} type="button" data-selected={i === selectedSubtitle} className="focusable rounded px-3 py-1 text-left" onClick={() => onSubtitle(i)}>
                {i === selectedSubtitle ? "✓ " : ""}
                {track.label}
              </button>
            ))
          )}
        </>
      )}
      {menu === "settings" && (
        <>
          <p className="font-semibold">Playback speed</p>
          {SPEEDS.map((value) => (
            <button key={value} type="button" data-selected={value === speed} className="focusable rounded px-3 py-1 text-left" onClick={() => onSpeed(value)}>
              {value === speed ? "✓ " : ""}
              {value}x
            </button>
          ))}
        </>
      )}
    </div>
  );
}
