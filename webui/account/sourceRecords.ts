// The account's sources as the management screens read and write them in the backend's
// "playlists" collection, and the forms of a record that the catalogue side and the lists use.
import type { Playlist } from "../sources/catalogueCache.ts";
import type { PlaylistRecord } from "../sources/playlists.ts";
import type { CatalogueType } from "../sources/providerAdapter.ts";
import { getProviderAdapter } from "../sources/providerRegistry.ts";
import { guideUrlOf } from "../sources/xmltv.ts";
import { backendClient } from "../sources/backendClient.ts";

export type SourceKind = "m3u" | "xstream" | "jellyfin" | "emby" | "plex";

export const SOURCE_KINDS: readonly SourceKind[] = ["m3u", "xstream", "jellyfin", "emby", "plex"];

export interface SourceRecord extends PlaylistRecord {
  created?: string;
}

export const SOURCE_KIND_LABELS: Record<string, string> = {
  m3u: "M3U playlist",
  xstream: "Xtream account",
  jellyfin: "Jellyfin",
  emby: "Emby",
  plex: "Plex",
};

/** Whether the kind's provider has content of that type. */
export function kindHas(kind: string, type: CatalogueType): boolean {
  return getProviderAdapter(kind)?.capabilities[type] === true;
}

const KEPT_METADATA_KEYS = ["expires", "max_streams", "current_streams", "channels", "movies", "series"] as const;

/** Of a provider's validation metadata, only the account data that the source record keeps. */
export function keptSourceMetadata(metadata: Record<string, unknown> | undefined): Record<string, unknown> {
  const kept: Record<string, unknown> = {};
  if (!metadata) return kept;
  for (const key of KEPT_METADATA_KEYS) if (key in metadata) kept[key] = metadata[key];
  return kept;
}

/** The record as the catalogue side takes a source, before anything of it is cached. */
export function sourceView(record: SourceRecord): Playlist {
  return {
    id: record.id,
    name: record.name,
    url: record.url,
    type: record.type,
    enabled: record.enabled !== false,
    username: record.username ?? null,
    password: record.password ?? null,
    expires: record.expires ?? null,
    epg_url: record.epg_url ?? null,
    last_fetched_at: null,
    local_version: null,
    epg_last_fetched_at: null,
  };
}

export function hasGuide(record: SourceRecord): boolean {
  return guideUrlOf(sourceView(record)) !== undefined;
}

/** The account's sources, newest first. */
export function listSources(): Promise<SourceRecord[]> {
  return backendClient.collection("playlists").getFullList<SourceRecord>({ sort: "-created" });
}

/** Trimmed; "http://" in front of an address typed without a scheme. */
export function normaliseSourceUrl(text: string): string {
  const trimmed = text.trim();
  if (!trimmed) return "";
  return /^https?:\/\//i.test(trimmed) ? trimmed : `http://${trimmed}`;
}
