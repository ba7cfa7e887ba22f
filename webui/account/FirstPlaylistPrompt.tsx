import { playlistButtonClass } from "./PlaylistTable.tsx";
import type { SourceKind } from "./sourceRecords.ts";

const KIND_CARDS = [
  ["M3U playlist", "One playlist URL, optional XMLTV guide URL.", "m3u"],
  ["Xtream account", "Server URL plus username and password.", "xstream"],
  ["Jellyfin / Emby / Plex server", "Jellyfin and Emby use username/password. Plex uses server URL plus X-Plex-Token.", "jellyfin"],
] as const;

/** What the playlists page shows an account without sources: a way into the form for each kind. */
export function FirstPlaylistPrompt({ onAdd }: { onAdd(kind?: SourceKind): void }) {
  return (
    <section className="rounded-2xl border border-white/10 bg-white/[0.03] p-6">
      <h2 className="m-0 text-xl font-semibold">Add your first playlist</h2>
      <p className="mt-2 text-zinc-400">
        Use an M3U URL, Xtream account, Jellyfin/Emby server, or Plex server. You can add TV guide data and manage categories after setup.
      </p>
      <button type="button" className={playlistButtonClass} onClick={() => onAdd()}>
        Add Playlist
      </button>
      <div className="mt-4 grid gap-3 md:grid-cols-3">
        {KIND_CARDS.map(([title, text, kind]) => (
          <button key={title} type="button" className="focusable rounded-xl border border-white/10 p-4 text-left hover:bg-white/5" onClick={() => onAdd(kind)}>
            <span className="block text-sm font-semibold">{title}</span>
            <span className="mt-1 block text-sm text-zinc-400">{text}</span>
          </button>
        ))}
      </div>
    </section>
  );
}
