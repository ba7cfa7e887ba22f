// The user's sources ("playlists") as the backend keeps them, turned into the front end's records.
import { backendClient } from "./backendClient.ts";
import { isSourceEnabledOnDevice } from "./deviceSourceSwitch.ts";
import { currentUserId } from "./currentUserId.ts";
import type { Playlist } from "./catalogueCache.ts";

/** A record of the backend collection "playlists", as far as the front end reads it. */
export interface PlaylistRecord {
  id: string;
  name: string;
  url: string;
  type: string;
  enabled?: boolean;
  username?: string | null;
  password?: string | null;
  epg_url?: string | null;
  expires?: unknown;
  [field: string]: unknown;
}

export function buildPlaylist(record: PlaylistRecord, meta: Playlist | null): Playlist {
  return {
    id: record.id,
    name: record.name,
    url: record.url,
    type: record.type,
    enabled: record.enabled !== false,
    username: record.username ?? null,
    password: record.password ?? null,
    expires: record.expires ?? null,
    epg_url: record.epg_url || meta?.epg_url || null,
    last_fetched_at: meta?.last_fetched_at ?? null,
    local_version: meta?.local_version ?? null,
    epg_last_fetched_at: meta?.epg_last_fetched_at ?? null,
    live_count: meta?.live_count ?? null,
    vod_count: meta?.vod_count ?? null,
    series_count: meta?.series_count ?? null,
    user_id: currentUserId(),
  };
}

export function readPlaylistRecord(playlistId: string): Promise<PlaylistRecord> {
  return backendClient.collection("playlists").getOne<PlaylistRecord>(playlistId);
}

/** Whether this device has not switched the source off for the signed-in user. */
export function isEnabledHere(playlistId: string): boolean {
  return isSourceEnabledOnDevice(playlistId, currentUserId());
}

/** The user's enabled sources on this device, by name; the backend answers only the user's own. */
export async function listPlaylists(): Promise<Playlist[]> {
  const records = await backendClient.collection("playlists").getFullList<PlaylistRecord>({ sort: "name" });
  return records
    .filter((record) => record.enabled !== false && isEnabledHere(record.id))
    .map((record) => buildPlaylist(record, null));
}
