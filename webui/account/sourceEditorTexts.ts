import type { SourceKind } from "./sourceRecords.ts";
import type { SaveStage } from "./sourceSave.ts";

// The source editor's words for each kind of source and each stage of a save, and the look of its
// controls.

export interface KindTexts {
  button: string;
  urlLabel: string;
  urlPlaceholder: string;
  usernameLabel?: string;
  passwordLabel?: string;
}

export const KIND_TEXTS: Record<SourceKind, KindTexts> = {
  m3u: { button: "M3U URL", urlLabel: "M3U URL (.m3u8)", urlPlaceholder: "https://provider.example/playlist.m3u8" },
  xstream: { button: "Xtream Codes", urlLabel: "Xtream server URL", urlPlaceholder: "http://server:port", usernameLabel: "Username", passwordLabel: "Password" },
  jellyfin: { button: "Jellyfin", urlLabel: "Jellyfin server URL", urlPlaceholder: "http://192.168.1.10:8096", usernameLabel: "Username", passwordLabel: "Password" },
  emby: { button: "Emby", urlLabel: "Emby server URL", urlPlaceholder: "http://192.168.1.10:8096", usernameLabel: "Username", passwordLabel: "Password" },
  plex: { button: "Plex", urlLabel: "Plex server URL", urlPlaceholder: "http://192.168.1.10:32400", usernameLabel: "Plex label (optional)", passwordLabel: "X-Plex-Token" },
};

export const STAGE_TAG: Partial<Record<SaveStage, string>> = { "loading-epg": "EPG", "loading-data": "Library", saving: "Save" };
export const STAGE_LINE: Partial<Record<SaveStage, string>> = {
  checking: "Verifying URL and credentials.",
  saving: "Writing playlist settings.",
  "loading-data": "Pulling and caching provider data.",
  "loading-epg": "Loading guide data for program listings.",
  done: "Done.",
};

export const inputClass =
  "focusable w-full rounded-lg border border-white/10 bg-white/[0.04] px-3 py-2 text-white placeholder:text-zinc-500 read-only:cursor-default";
export const buttonClass =
  "focusable inline-flex items-center justify-center gap-2 rounded-lg border border-white/10 bg-white/[0.06] px-4 py-2 text-sm text-white hover:bg-white/10 disabled:opacity-50";
