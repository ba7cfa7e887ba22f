// The watch history's records as the backend's "/api/watch-history" route reads and writes them,
// and their keys on this device.
import type { EpisodePlaybackState, PlaybackStateRecord } from "../media/playbackState.ts";

export type MutationOperation = "upsert" | "reset" | "remove" | "clear";

export interface HistoryKey {
  playlistId: string;
  type: string;
  itemId: string;
}

export interface WatchHistoryMutation {
  id: string;
  operation: MutationOperation;
  key?: HistoryKey;
  record?: PlaybackStateRecord;
  episode?: EpisodePlaybackState;
  generation: number;
  knownRevision: number;
  sessionId: string;
  clientSequence: number;
  createdAt: string;
}

/** A record or episode entry of the backend's snapshot or answers; `deleted_at` marks a tombstone. */
export type ServerEntry = Record<string, unknown>;

export interface HistorySnapshot {
  generation?: unknown;
  /** When the current generation's clear was made. */
  cleared_at?: unknown;
  records?: ServerEntry[];
  tombstones?: ServerEntry[];
  episodes?: ServerEntry[];
  episode_tombstones?: ServerEntry[];
}

export interface MutationAnswer {
  generation?: unknown;
  record?: ServerEntry;
  accepted?: boolean;
  /** Why the backend refused: "stale_generation", "invalid_value", "outdated"... */
  reason?: string;
  /** With "stale_generation": when the clear that ended the mutation's generation was made. */
  cleared_at?: unknown;
  episode?: ServerEntry;
  episodes?: ServerEntry[];
}

export const recordKeyOf = (key: HistoryKey) => `${key.playlistId}:${key.type}:${key.itemId}`;
export const episodeKeyOf = (episode: Pick<EpisodePlaybackState, "playlistId" | "seriesId" | "episodeId">) =>
  `${episode.playlistId}:series:${episode.seriesId}:${episode.episodeId}`;
/** The record key of the series an episode belongs to. */
export const seriesKeyOf = (episode: Pick<EpisodePlaybackState, "playlistId" | "seriesId">) =>
  `${episode.playlistId}:series:${episode.seriesId}`;

export const isTombstone = (entry: ServerEntry) =>
  entry.deleted_at !== undefined && entry.deleted_at !== null && entry.deleted_at !== "";

const text = (value: unknown) => (value === undefined || value === null ? "" : String(value));

export const serverRecordKey = (entry: ServerEntry) =>
  recordKeyOf({ playlistId: text(entry.playlist), type: text(entry.type), itemId: text(entry.item_id) });
export const serverEpisodeKey = (entry: ServerEntry) =>
  episodeKeyOf({ playlistId: text(entry.playlist), seriesId: text(entry.series_id), episodeId: text(entry.episode_id) });

function copyNonEmpty(target: Record<string, unknown>, entry: ServerEntry, fields: [string, string][]) {
  for (const [from, to] of fields) if (entry[from] !== undefined && entry[from] !== null && entry[from] !== "") target[to] = entry[from];
}

function copyNumbers(target: Record<string, unknown>, entry: ServerEntry, fields: [string, string][]) {
  for (const [from, to] of fields) if (typeof entry[from] === "number") target[to] = entry[from];
}

const SECONDS: [string, string][] = [
  ["position_seconds", "positionSeconds"],
  ["duration_seconds", "durationSeconds"],
];

export function localRecordOf(entry: ServerEntry): PlaybackStateRecord {
  const record: Record<string, unknown> = {
    playlistId: text(entry.playlist),
    type: text(entry.type),
    itemId: text(entry.item_id),
    title: text(entry.title),
    lastPlayedAt: text(entry.last_played_at),
  };
  copyNonEmpty(record, entry, [
    ["thumbnail", "thumbnail"],
    ["child_id", "childId"],
    ["child_title", "childTitle"],
    ["status", "status"],
    ["completed_at", "completedAt"],
  ]);
  copyNumbers(record, entry, [...SECONDS, ["season", "season"], ["episode", "episode"]]);
  return record as unknown as PlaybackStateRecord;
}

export function localEpisodeOf(entry: ServerEntry): EpisodePlaybackState {
  const episode: Record<string, unknown> = {
    playlistId: text(entry.playlist),
    seriesId: text(entry.series_id),
    episodeId: text(entry.episode_id),
    title: entry.title,
    season: entry.season,
    episode: entry.episode,
    lastPlayedAt: text(entry.last_played_at),
  };
  copyNonEmpty(episode, entry, [
    ["thumbnail", "thumbnail"],
    ["status", "status"],
    ["completed_at", "completedAt"],
  ]);
  copyNumbers(episode, entry, SECONDS);
  return episode as unknown as EpisodePlaybackState;
}

/** The POST body of one mutation. */
export function mutationBody(mutation: WatchHistoryMutation): Record<string, unknown> {
  const body: Record<string, unknown> = {
    mutation_id: mutation.id,
    operation: mutation.operation,
    generation: mutation.generation,
    known_revision: mutation.knownRevision,
    session_id: mutation.sessionId,
    client_sequence: mutation.clientSequence,
  };
  const { key, record, episode } = mutation;
  if (key) Object.assign(body, { playlist_id: key.playlistId, type: key.type, item_id: key.itemId });
  if (record) {
    Object.assign(body, {
      title: record.title ?? "",
      thumbnail: record.thumbnail ?? "",
      child_id: record.childId ?? "",
      child_title: record.childTitle ?? "",
      season: record.season ?? null,
      episode: record.episode ?? null,
      position_seconds: record.positionSeconds ?? null,
      duration_seconds: record.durationSeconds ?? null,
      status: record.status ?? null,
      completed_at: record.completedAt ?? null,
      last_played_at: record.lastPlayedAt,
    });
  }
  if (episode) {
    body.episode_state = {
      episode_id: episode.episodeId,
      title: episode.title,
      thumbnail: episode.thumbnail ?? "",
      season: episode.season,
      episode: episode.episode,
      status: episode.status ?? null,
      completed_at: episode.completedAt ?? null,
      position_seconds: episode.positionSeconds ?? null,
      duration_seconds: episode.durationSeconds ?? null,
      last_played_at: episode.lastPlayedAt,
    };
  }
  return body;
}
