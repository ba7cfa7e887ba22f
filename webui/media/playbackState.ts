// The device's memory of what the user started, how far they got and what they finished: one
// table of films and series and one of single episodes, each a JSON object in local storage.

export type PlaybackStatus = "in_progress" | "watched";

export interface PlaybackStateRecord {
  playlistId: string;
  type: string;
  itemId: string;
  title: string;
  thumbnail?: string;
  lastPlayedAt: string;
  childId?: string;
  childTitle?: string;
  season?: number;
  episode?: number;
  status?: PlaybackStatus;
  completedAt?: string;
  positionSeconds?: number;
  durationSeconds?: number;
}

export interface EpisodePlaybackState {
  playlistId: string;
  seriesId: string;
  episodeId: string;
  title: string;
  season: number;
  episode: number;
  thumbnail?: string;
  lastPlayedAt: string;
  status?: PlaybackStatus;
  completedAt?: string;
  positionSeconds?: number;
  durationSeconds?: number;
}

export interface PlaybackStartEntry {
  playlistId: string;
  type: string;
  itemId: string;
  title: string;
  thumbnail?: string;
  childId?: string;
  childTitle?: string;
  season?: number;
  episode?: number;
}

export interface PlaybackProgressReport {
  playlistId: string;
  type: string;
  itemId: string;
  childId?: string;
  positionSeconds: number;
  durationSeconds?: number;
  /** The player saw the end. */
  completed?: boolean;
}

export const PLAYBACK_STATE_KEY = "orvane_playback_state";
export const EPISODE_STATE_KEY = "orvane_playback_episode_state";

/** Below this a position is no position: the title starts again from the beginning. */
const MIN_POSITION_SECONDS = 10;
/** A title counts as finished when at most this much is left... */
const FINISHED_REMAINING_SECONDS = 60;
/** ...or when this share of it has been played. */
const FINISHED_FRACTION = 0.9;

export function isPlaybackCompleted(position: number | undefined, duration: number | undefined): boolean {
  if (typeof position !== "number" || !Number.isFinite(position) || position < MIN_POSITION_SECONDS) return false;
  if (typeof duration !== "number" || !Number.isFinite(duration) || duration <= 0) return false;
  return duration - position <= FINISHED_REMAINING_SECONDS || position / duration >= FINISHED_FRACTION;
}

export function shouldForgetPosition(position: number | undefined, duration: number | undefined): boolean {
  if (typeof position !== "number" || !Number.isFinite(position) || position < MIN_POSITION_SECONDS) return true;
  return isPlaybackCompleted(position, duration);
}

export const playbackStateKey = (playlistId: string, type: string, itemId: string) =>
  `${playlistId}:${type}:${itemId}`;
export const episodeStateKey = (playlistId: string, seriesId: string, episodeId: string) =>
  `${playlistId}:${seriesId}:${episodeId}`;

type Table<T> = Record<string, T>;

function readTable<T>(key: string): Table<T> {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(key) ?? "null");
    if (value && typeof value === "object" && !Array.isArray(value)) return value as Table<T>;
  } catch {
    // Unreadable text reads as an empty table and is replaced by the next write.
  }
  return {};
}

function writeTable(key: string, table: Table<unknown>, warning: string): void {
  try {
    localStorage.setItem(key, JSON.stringify(table));
  } catch (error) {
    console.warn(warning, error);
  }
}

const readStates = () => readTable<PlaybackStateRecord>(PLAYBACK_STATE_KEY);
const writeStates = (table: Table<PlaybackStateRecord>) =>
  writeTable(PLAYBACK_STATE_KEY, table, "[playback-state] failed to save playback state");
const readEpisodes = () => readTable<EpisodePlaybackState>(EPISODE_STATE_KEY);
const writeEpisodes = (table: Table<EpisodePlaybackState>) =>
  writeTable(EPISODE_STATE_KEY, table, "[playback-state] failed to save episode playback state");

const isRecord = (value: unknown): value is object => typeof value === "object" && value !== null;

/** Older records carry a position but no status; they read as in progress. */
function normalised<T extends { status?: PlaybackStatus; positionSeconds?: number }>(record: T): T {
  const position = record.positionSeconds;
  if (record.status === undefined && typeof position === "number" && Number.isFinite(position) && position >= MIN_POSITION_SECONDS) {
    return { ...record, status: "in_progress" };
  }
  return record;
}

function newestFirst<T extends { lastPlayedAt?: string }>(records: T[]): T[] {
  const at = (record: T) => (typeof record.lastPlayedAt === "string" ? record.lastPlayedAt : "");
  return records.sort((a, b) => (at(a) < at(b) ? 1 : at(a) > at(b) ? -1 : 0));
}

function definedFields<T extends object>(value: T): Partial<T> {
  return Object.fromEntries(Object.entries(value).filter(([, field]) => field !== undefined)) as Partial<T>;
}

const nowIso = () => new Date().toISOString();

function started<T extends { status?: PlaybackStatus; lastPlayedAt: string; completedAt?: string }>(record: T): T {
  const next = { ...record, status: "in_progress" as const, lastPlayedAt: nowIso() };
  delete next.completedAt;
  return next;
}

export function recordPlaybackStart(entry: PlaybackStartEntry): PlaybackStateRecord {
  const states = readStates();
  const key = playbackStateKey(entry.playlistId, entry.type, entry.itemId);
  const stored = states[key];
  const record = started({ ...stored, ...definedFields(entry) } as PlaybackStateRecord);
  const isSeries = entry.type === "series";
  if (isSeries && stored?.childId != null && entry.childId != null && stored.childId !== entry.childId) {
    // Another episode starts from its own state, not from the series' last position.
    delete record.positionSeconds;
    delete record.durationSeconds;
  }
  states[key] = record;
  writeStates(states);

  if (isSeries && entry.childId != null) {
    const episodes = readEpisodes();
    const episodeKey = episodeStateKey(entry.playlistId, entry.itemId, entry.childId);
    episodes[episodeKey] = started({
      ...episodes[episodeKey],
      ...definedFields({
        playlistId: entry.playlistId,
        seriesId: entry.itemId,
        episodeId: entry.childId,
        title: entry.childTitle ?? entry.childId,
        season: entry.season ?? 0,
        episode: entry.episode ?? 0,
        thumbnail: entry.thumbnail,
      }),
    } as EpisodePlaybackState);
    writeEpisodes(episodes);
  }
  return record;
}

function applyProgress<T extends PlaybackStateRecord | EpisodePlaybackState>(
  stored: T,
  report: PlaybackProgressReport,
  kind: "film" | "series" | "episode",
): T {
  const position = report.positionSeconds;
  const duration = report.durationSeconds;
  const finished = report.completed === true || isPlaybackCompleted(position, duration);
  const next: Record<string, unknown> = {
    ...stored,
    status: finished ? "watched" : "in_progress",
    lastPlayedAt: nowIso(),
  };
  if (finished) next.completedAt = next.lastPlayedAt;
  else delete next.completedAt;
  if (report.completed === true || shouldForgetPosition(position, duration)) {
    delete next.positionSeconds;
    delete next.durationSeconds;
    if (kind === "film") for (const field of ["childId", "childTitle", "season", "episode"]) delete next[field];
  } else {
    next.positionSeconds = Math.floor(position);
    if (typeof duration === "number" && Number.isFinite(duration) && duration !== 0) {
      next.durationSeconds = Math.floor(duration);
    }
    if (kind !== "episode" && report.childId != null) next.childId = report.childId;
  }
  return next as T;
}

/** Keeps progress only of titles whose start was recorded; answers null for any other. */
export function recordPlaybackProgress(report: PlaybackProgressReport): PlaybackStateRecord | null {
  const states = readStates();
  const key = playbackStateKey(report.playlistId, report.type, report.itemId);
  const stored = states[key];
  if (!isRecord(stored)) return null;
  const isSeries = report.type === "series";
  const record = applyProgress(stored, report, isSeries ? "series" : "film");
  states[key] = record;
  writeStates(states);

  const episodeId = report.childId ?? stored.childId;
  if (isSeries && episodeId != null) {
    const episodes = readEpisodes();
    const episodeKey = episodeStateKey(report.playlistId, report.itemId, episodeId);
    const episode = episodes[episodeKey];
    if (isRecord(episode)) {
      episodes[episodeKey] = applyProgress(episode, report, "episode");
      writeEpisodes(episodes);
    }
  }
  return record;
}

/**
 * Both tables as one working copy: each is read at its first use and written once at the end,
 * and only when it changed. A sync applies thousands of records through one of these; reading
 * and writing the whole table per record would make it quadratic.
 */
export interface WatchStateEdit {
  getRecord(playlistId: string, type: string, itemId: string): PlaybackStateRecord | null;
  putRecord(record: PlaybackStateRecord): void;
  /** A series goes with all of its episode states. */
  removeRecord(playlistId: string, type: string, itemId: string): void;
  /** Normalised, newest first. */
  records(): PlaybackStateRecord[];
  getEpisode(playlistId: string, seriesId: string, episodeId: string): EpisodePlaybackState | null;
  putEpisode(state: EpisodePlaybackState): void;
  removeEpisode(playlistId: string, seriesId: string, episodeId: string): void;
  /** Normalised, newest first. */
  episodes(): EpisodePlaybackState[];
}

class TablesEdit implements WatchStateEdit {
  private statesTable?: Table<PlaybackStateRecord>;
  private episodesTable?: Table<EpisodePlaybackState>;
  private statesChanged = false;
  private episodesChanged = false;
  /** Episode keys by series, made on the first series removal. */
  private bySeries?: Map<string, Set<string>>;

  private states() {
    return (this.statesTable ??= readStates());
  }
  private episodeTable() {
    return (this.episodesTable ??= readEpisodes());
  }
  private seriesIndex() {
    if (!this.bySeries) {
      this.bySeries = new Map();
      for (const [key, state] of Object.entries(this.episodeTable())) if (isRecord(state)) this.index(key, state);
    }
    return this.bySeries;
  }
  private index(key: string, state: EpisodeKeyFields) {
    const series = `${state.playlistId}:${state.seriesId}`;
    const keys = this.bySeries!.get(series) ?? new Set<string>();
    this.bySeries!.set(series, keys.add(key));
  }

  getRecord(playlistId: string, type: string, itemId: string) {
    const record = this.states()[playbackStateKey(playlistId, type, itemId)];
    return isRecord(record) ? normalised(record) : null;
  }
  putRecord(record: PlaybackStateRecord) {
    this.states()[playbackStateKey(record.playlistId, record.type, record.itemId)] = { ...record };
    this.statesChanged = true;
  }
  removeRecord(playlistId: string, type: string, itemId: string) {
    delete this.states()[playbackStateKey(playlistId, type, itemId)];
    this.statesChanged = true;
    if (type !== "series") return;
    const episodes = this.episodeTable();
    const series = `${playlistId}:${itemId}`;
    for (const key of this.seriesIndex().get(series) ?? []) delete episodes[key];
    this.bySeries!.delete(series);
    this.episodesChanged = true;
  }
  records() {
    return newestFirst(Object.values(this.states()).filter(isRecord).map(normalised));
  }
  getEpisode(playlistId: string, seriesId: string, episodeId: string) {
    const state = this.episodeTable()[episodeStateKey(playlistId, seriesId, episodeId)];
    return isRecord(state) ? normalised(state) : null;
  }
  putEpisode(state: EpisodePlaybackState) {
    const key = episodeStateKey(state.playlistId, state.seriesId, state.episodeId);
    this.episodeTable()[key] = { ...state };
    if (this.bySeries) this.index(key, state);
    this.episodesChanged = true;
  }
  removeEpisode(playlistId: string, seriesId: string, episodeId: string) {
    const key = episodeStateKey(playlistId, seriesId, episodeId);
    delete this.episodeTable()[key];
    this.bySeries?.get(`${playlistId}:${seriesId}`)?.delete(key);
    this.episodesChanged = true;
  }
  episodes() {
    return newestFirst(Object.values(this.episodeTable()).filter(isRecord).map(normalised));
  }

  commit() {
    if (this.statesChanged) writeStates(this.statesTable!);
    if (this.episodesChanged) writeEpisodes(this.episodesTable!);
  }
}

/** Runs `edit` on one working copy of the watch state and saves what it changed. */
export function editWatchState<T>(edit: (state: WatchStateEdit) => T): T {
  const tables = new TablesEdit();
  const result = edit(tables);
  tables.commit();
  return result;
}

export function getPlaybackState(playlistId: string, type: string, itemId: string): PlaybackStateRecord | null {
  return editWatchState((state) => state.getRecord(playlistId, type, itemId));
}

export function putPlaybackState(record: PlaybackStateRecord): void {
  editWatchState((state) => state.putRecord(record));
}

export function removePlaybackState(playlistId: string, type: string, itemId: string): void {
  editWatchState((state) => state.removeRecord(playlistId, type, itemId));
}

function withoutProgress<T extends PlaybackStateRecord | EpisodePlaybackState>(record: T): T {
  const next = { ...record, status: "in_progress" as const };
  delete next.positionSeconds;
  delete next.durationSeconds;
  delete next.completedAt;
  return next;
}

/** "Reset catch-up": the title stays in the history but starts from the beginning. */
export function resetPlaybackProgress(playlistId: string, type: string, itemId: string): void {
  const states = readStates();
  const key = playbackStateKey(playlistId, type, itemId);
  const stored = states[key];
  if (!isRecord(stored)) return;
  states[key] = withoutProgress(stored);
  writeStates(states);
  if (type !== "series" || stored.childId == null) return;
  const episodes = readEpisodes();
  const episodeKey = episodeStateKey(playlistId, itemId, stored.childId);
  const episode = episodes[episodeKey];
  if (!isRecord(episode)) return;
  episodes[episodeKey] = withoutProgress(episode);
  writeEpisodes(episodes);
}

export function listAllPlaybackStates(): PlaybackStateRecord[] {
  return editWatchState((state) => state.records());
}

export function listPlaybackStates(playlistId: string, type: string): PlaybackStateRecord[] {
  return listAllPlaybackStates().filter((record) => record.playlistId === playlistId && record.type === type);
}

export function playedItemIds(playlistId: string, type: string): Set<string> {
  return new Set(listPlaybackStates(playlistId, type).map((record) => record.itemId));
}

export function clearPlaybackHistory(): void {
  try {
    localStorage.removeItem(PLAYBACK_STATE_KEY);
    localStorage.removeItem(EPISODE_STATE_KEY);
  } catch {
    // Without storage there is nothing to clear.
  }
}

export function getEpisodeState(playlistId: string, seriesId: string, episodeId: string): EpisodePlaybackState | null {
  return editWatchState((state) => state.getEpisode(playlistId, seriesId, episodeId));
}

export function listAllEpisodeStates(): EpisodePlaybackState[] {
  return editWatchState((state) => state.episodes());
}

export function listEpisodeStates(playlistId: string, seriesId: string): EpisodePlaybackState[] {
  return listAllEpisodeStates().filter((state) => state.playlistId === playlistId && state.seriesId === seriesId);
}

export function putEpisodeState(state: EpisodePlaybackState): void {
  putEpisodeStates([state]);
}

export function putEpisodeStates(states: EpisodePlaybackState[]): void {
  if (states.length === 0) return;
  editWatchState((edit) => states.forEach((state) => edit.putEpisode(state)));
}

export type EpisodeKeyFields = Pick<EpisodePlaybackState, "playlistId" | "seriesId" | "episodeId">;

export function removeEpisodeStates(states: EpisodeKeyFields[]): void {
  if (states.length === 0) return;
  editWatchState((edit) => states.forEach((state) => edit.removeEpisode(state.playlistId, state.seriesId, state.episodeId)));
}

export function removeEpisodeState(playlistId: string, seriesId: string, episodeId: string): void {
  removeEpisodeStates([{ playlistId, seriesId, episodeId }]);
}
