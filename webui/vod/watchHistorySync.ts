// Keeps the device's watch state and the account's watch history in step. Each local change made
// while signed in becomes a mutation in a per-account queue in local storage; a sync merges the
// account's snapshot into the local state, then sends the queue one mutation at a time, so what was
// watched offline reaches the account once the backend answers again. Progress during playback
// only sends the queue: the snapshot is fetched on start, completion and when the player closes.
import { backendClient } from "../sources/backendClient.ts";
import { singleFlight } from "../sources/singleFlight.ts";
import {
  clearPlaybackHistory,
  editWatchState,
  getEpisodeState,
  getPlaybackState,
  removePlaybackState,
  resetPlaybackProgress,
  type EpisodePlaybackState,
  type PlaybackStateRecord,
  type WatchStateEdit,
} from "../media/playbackState.ts";
import {
  episodeKeyOf,
  isTombstone,
  localEpisodeOf,
  localRecordOf,
  mutationBody,
  recordKeyOf,
  serverEpisodeKey,
  serverRecordKey,
  seriesKeyOf,
  type HistoryKey,
  type HistorySnapshot,
  type MutationAnswer,
  type MutationOperation,
  type ServerEntry,
  type WatchHistoryMutation,
} from "./watchHistoryRecords.ts";

export interface WatchHistorySyncState {
  version: 1;
  userId: string;
  generation: number;
  revisions: Record<string, number>;
  sequences: Record<string, number>;
  pending: WatchHistoryMutation[];
}

const SYNC_STATE_PREFIX = "orvane_watch_history_sync:";
const ACTIVE_USER_KEY = "orvane_watch_history_active_user";
const SESSION_KEY = "orvane_watch_history_session";
const HISTORY_ROUTE = "/api/watch-history";
const UPDATED_EVENT = "orvane-watch-history-updated";
/** Progress reports come several times a second; they trigger a sync at most this often per key. */
const PROGRESS_SYNC_INTERVAL_MS = 5_000;

export const historyUpdatedEvent = () => UPDATED_EVENT;
const announce = (): void => void window.dispatchEvent(new Event(UPDATED_EVENT));

/** The signed-in account while its sign-in is valid. */
export function currentHistoryUser(): string | undefined {
  const { authStore } = backendClient;
  return (authStore.isValid && authStore.record?.id) || undefined;
}

function randomId(): string {
  if (typeof crypto?.randomUUID === "function") return crypto.randomUUID();
  return `${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

function sessionId(): string {
  try {
    let id = localStorage.getItem(SESSION_KEY);
    if (!id) localStorage.setItem(SESSION_KEY, (id = randomId()));
    return id;
  } catch {
    return "device-session";
  }
}

// One state object per account for the whole page: changes queued while a sync runs land in the
// same object the sync saves, so no save can drop them. Once saved, the stored entry is the truth:
// when clearing the device's data removed it, the object is dropped with it.
const states = new Map<string, { state: WatchHistorySyncState; saved: boolean }>();

const freshState = (userId: string): WatchHistorySyncState => ({
  version: 1,
  userId,
  generation: 1,
  revisions: {},
  sequences: {},
  pending: [],
});

function storedText(userId: string): string | null {
  try {
    return localStorage.getItem(SYNC_STATE_PREFIX + userId);
  } catch {
    return null;
  }
}

function loadState(userId: string): WatchHistorySyncState {
  const held = states.get(userId);
  const text = storedText(userId);
  if (held && (!held.saved || text !== null)) return held.state;
  let state: WatchHistorySyncState | undefined;
  try {
    const stored = JSON.parse(text ?? "null") as WatchHistorySyncState | null;
    if (stored?.version === 1 && stored.userId === userId && Array.isArray(stored.pending)) {
      state = { ...freshState(userId), ...stored };
    }
  } catch {
    // Unreadable: replaced by a fresh state below.
  }
  state ??= freshState(userId);
  states.set(userId, { state, saved: text !== null });
  return state;
}

function saveState(state: WatchHistorySyncState): void {
  const held = states.get(state.userId);
  try {
    localStorage.setItem(SYNC_STATE_PREFIX + state.userId, JSON.stringify(state));
    if (held?.state === state) held.saved = true;
  } catch (error) {
    console.warn("[watch-history] failed to save sync state", error);
  }
}

interface MutationInput {
  operation: MutationOperation;
  key?: HistoryKey;
  record?: PlaybackStateRecord | null;
  episode?: EpisodePlaybackState | null;
  generation?: number;
  clientSequence?: number;
}

const keyOfRecord = (record: PlaybackStateRecord): HistoryKey => ({
  playlistId: record.playlistId,
  type: record.type,
  itemId: record.itemId,
});

function newMutation(state: WatchHistorySyncState, input: MutationInput): WatchHistoryMutation {
  const recordKey = input.key ? recordKeyOf(input.key) : undefined;
  const sequenceKey = recordKey ?? "*";
  const clientSequence = input.clientSequence ?? (state.sequences[sequenceKey] ?? 0) + 1;
  state.sequences[sequenceKey] = Math.max(state.sequences[sequenceKey] ?? 0, clientSequence);
  const mutation: WatchHistoryMutation = {
    id: randomId(),
    operation: input.operation,
    generation: input.generation ?? state.generation,
    knownRevision: recordKey ? (state.revisions[recordKey] ?? 0) : 0,
    sessionId: sessionId(),
    clientSequence,
    createdAt: new Date().toISOString(),
  };
  if (input.key) mutation.key = { ...input.key };
  if (input.record) mutation.record = { ...input.record };
  if (input.episode) mutation.episode = { ...input.episode };
  return mutation;
}

function queueMutation(state: WatchHistorySyncState, input: MutationInput): WatchHistoryMutation {
  const mutation = newMutation(state, input);
  const recordKey = mutation.key ? recordKeyOf(mutation.key) : undefined;
  if (mutation.operation === "clear") {
    state.pending = state.pending.filter((queued) => queued.operation === "clear");
  } else if (mutation.operation === "upsert" && recordKey) {
    // Only the latest upsert of a record (or of one of its episodes) is worth sending.
    const episodeId = mutation.episode?.episodeId;
    state.pending = state.pending.filter(
      (queued) =>
        !(
          queued.operation === "upsert" &&
          queued.key &&
          recordKeyOf(queued.key) === recordKey &&
          queued.episode?.episodeId === episodeId
        ),
    );
  }
  state.pending.push(mutation);
  return mutation;
}

const lastProgressSync = new Map<string, number>();

/** Queues the record's change after a start or progress report, and syncs. */
export async function recordWatchHistory(
  record: PlaybackStateRecord,
  options: { reason?: string } = {},
  episode?: EpisodePlaybackState,
): Promise<void> {
  const user = currentHistoryUser();
  if (!user) return;
  const state = loadState(user);
  const key = keyOfRecord(record);
  queueMutation(state, { operation: "upsert", key, record, episode });
  saveState(state);
  if (options.reason === "progress") {
    const throttleKey = `${user}|${episode ? episodeKeyOf(episode) : recordKeyOf(key)}`;
    const last = lastProgressSync.get(throttleKey);
    const now = Date.now();
    if (last !== undefined && now - last < PROGRESS_SYNC_INTERVAL_MS) return;
    lastProgressSync.set(throttleKey, now);
    return sendWatchHistory(user);
  }
  await syncWatchHistory();
}

/** "Reset catch-up": the title keeps its place in the history but starts over. */
export async function resetWatchHistoryItem(key: HistoryKey): Promise<void> {
  resetPlaybackProgress(key.playlistId, key.type, key.itemId);
  const user = currentHistoryUser();
  if (!user) return announce();
  const record = getPlaybackState(key.playlistId, key.type, key.itemId);
  const episode =
    key.type === "series" && record?.childId != null ? getEpisodeState(key.playlistId, key.itemId, record.childId) : null;
  const state = loadState(user);
  queueMutation(state, { operation: "reset", key, record, episode });
  saveState(state);
  announce();
  await syncWatchHistory();
}

export async function removeWatchHistoryItem(key: HistoryKey): Promise<void> {
  const record = getPlaybackState(key.playlistId, key.type, key.itemId);
  removePlaybackState(key.playlistId, key.type, key.itemId);
  const user = currentHistoryUser();
  if (!user) return announce();
  const state = loadState(user);
  queueMutation(state, { operation: "remove", key, record });
  saveState(state);
  announce();
  await syncWatchHistory();
}

/** Clears the history here and, once the backend takes it, on the account; true when it has. */
export async function clearWatchHistory(): Promise<boolean> {
  clearPlaybackHistory();
  const user = currentHistoryUser();
  if (!user) {
    announce();
    return false;
  }
  const state = loadState(user);
  const cleared = state.generation;
  state.generation = cleared + 1;
  state.pending = [];
  queueMutation(state, { operation: "clear", generation: cleared });
  saveState(state);
  announce();
  await syncWatchHistory();
  return !loadState(user).pending.some((mutation) => mutation.operation === "clear");
}

const runningSyncs = new Map<string, Promise<void>>();

/** Syncs the signed-in account; a call while its sync runs joins that one. */
export function syncWatchHistory(): Promise<void> {
  const user = currentHistoryUser();
  if (!user) return Promise.resolve();
  return singleFlight(runningSyncs, user, () => runSync(user, { merge: true }));
}

/** Sends the account's queue without fetching its snapshot; joins a sync that runs. */
function sendWatchHistory(user: string): Promise<void> {
  return singleFlight(runningSyncs, user, () => runSync(user, { merge: false }));
}

const stillSignedIn = (user: string) => currentHistoryUser() === user;

/** Refusals that will be the same however often the mutation is sent again. */
const PERMANENT_REFUSALS = new Set([400, 404, 409, 413, 422]);
const statusOf = (error: unknown) => (error as { status?: unknown } | null)?.status;

async function runSync(user: string, { merge }: { merge: boolean }): Promise<void> {
  if (!stillSignedIn(user)) return;
  try {
    const active = localStorage.getItem(ACTIVE_USER_KEY);
    // The local watch state belongs to one account; another account's must not reach this one.
    if (active && active !== user) clearPlaybackHistory();
    localStorage.setItem(ACTIVE_USER_KEY, user);
  } catch {
    // Without storage there is no local state to keep apart.
  }
  const state = loadState(user);

  if (merge) {
    let snapshot: HistorySnapshot;
    try {
      snapshot = await backendClient.send<HistorySnapshot>(HISTORY_ROUTE, { method: "GET" });
    } catch (error) {
      console.warn("[watch-history] history fetch failed", error);
      return;
    }
    if (!stillSignedIn(user)) return;
    mergeSnapshot(state, snapshot ?? {});
    saveState(state);
    announce();
  }

  const sending = [...state.pending];
  for (let i = 0; i < sending.length; i++) {
    const mutation = sending[i]!;
    if (!stillSignedIn(user)) return;
    let answer: MutationAnswer;
    try {
      answer = (await backendClient.send<MutationAnswer>(HISTORY_ROUTE, { method: "POST", body: mutationBody(mutation) })) ?? {};
    } catch (error) {
      if (!PERMANENT_REFUSALS.has(statusOf(error) as number)) {
        console.warn("[watch-history] mutation sync failed", error);
        saveState(state);
        return;
      }
      // Sent again it would fail again and hold up every mutation after it.
      console.warn("[watch-history] mutation dropped", error);
      answer = {};
    }
    if (!stillSignedIn(user)) return;
    const resent = applyAnswer(state, mutation, answer);
    state.pending = state.pending.filter((queued) => queued.id !== mutation.id);
    if (resent) sending.push(resent);
    saveState(state);
    announce();
  }
}

const asGeneration = (value: unknown) => {
  const generation = Number(value);
  return Number.isFinite(generation) ? generation : 0;
};

function raiseRevision(state: WatchHistorySyncState, key: string, entry: ServerEntry): void {
  const revision = Number(entry.revision);
  if (Number.isFinite(revision) && revision > (state.revisions[key] ?? 0)) state.revisions[key] = revision;
}

const playedAt = (value: unknown) => (typeof value === "string" ? Date.parse(value) : NaN);

/** Whether this device's copy was played after the server's entry was written (or removed). */
function playedLater(local: { lastPlayedAt: string }, entry: ServerEntry): boolean {
  const mine = playedAt(local.lastPlayedAt);
  const theirs = playedAt(isTombstone(entry) ? entry.deleted_at : entry.last_played_at);
  return mine > theirs;
}

// The backend leaves out a poster address too long to keep; this device's own one stays.
function withLocalPoster<T extends { thumbnail?: string }>(server: T, local: T | null): T {
  return !server.thumbnail && local?.thumbnail ? { ...server, thumbnail: local.thumbnail } : server;
}

function applyRecord(local: WatchStateEdit, entry: ServerEntry): void {
  const record = localRecordOf(entry);
  const { playlistId, type, itemId } = record;
  if (isTombstone(entry)) local.removeRecord(playlistId, type, itemId);
  else local.putRecord(withLocalPoster(record, local.getRecord(playlistId, type, itemId)));
}

function applyEpisode(local: WatchStateEdit, entry: ServerEntry): void {
  const episode = localEpisodeOf(entry);
  const { playlistId, seriesId, episodeId } = episode;
  if (isTombstone(entry)) local.removeEpisode(playlistId, seriesId, episodeId);
  else local.putEpisode(withLocalPoster(episode, local.getEpisode(playlistId, seriesId, episodeId)));
}

/**
 * For a play refused because a clear ended its generation: whether it was made after that clear
 * by its own time (without the time of the clear it counts as after: sent again, the backend
 * decides anew). Undefined for any other answer.
 */
function playedAfterClear(mutation: WatchHistoryMutation, answer: MutationAnswer): boolean | undefined {
  if (answer.accepted !== false || answer.reason !== "stale_generation") return undefined;
  if (mutation.operation !== "upsert" || !mutation.record) return undefined;
  const clearedAt = playedAt(answer.cleared_at);
  return Number.isNaN(clearedAt) || playedAt(mutation.record.lastPlayedAt) > clearedAt;
}

/** Applies one answer; answers the mutation queued to send the same play again, if any. */
function applyAnswer(
  state: WatchHistorySyncState,
  mutation: WatchHistoryMutation,
  answer: MutationAnswer,
): WatchHistoryMutation | undefined {
  state.generation = Math.max(state.generation, asGeneration(answer.generation));
  // A newer change of the same record (or episode) is still queued: this answer must not undo it.
  const newer = (sameKey: (queued: WatchHistoryMutation) => boolean) =>
    state.pending.some((queued) => queued.id !== mutation.id && sameKey(queued) && queued.clientSequence > mutation.clientSequence);
  const recordKey = mutation.key ? recordKeyOf(mutation.key) : undefined;
  const supersededByRecord = recordKey !== undefined && newer((queued) => !!queued.key && recordKeyOf(queued.key) === recordKey);

  if (answer.record) raiseRevision(state, serverRecordKey(answer.record), answer.record);
  const afterClear = playedAfterClear(mutation, answer);
  if (afterClear) {
    if (supersededByRecord) return undefined;
    const { key, record, episode } = mutation;
    return queueMutation(state, { operation: "upsert", key, record, episode });
  }

  const episodes = [...(answer.episode ? [answer.episode] : []), ...(Array.isArray(answer.episodes) ? answer.episodes : [])];
  editWatchState((local) => {
    if (answer.record) {
      if (!supersededByRecord) applyRecord(local, answer.record);
    } else if (afterClear === false && mutation.key) {
      // The clear, made after this play, is the account's state for it.
      if (!supersededByRecord) local.removeRecord(mutation.key.playlistId, mutation.key.type, mutation.key.itemId);
    } else if (answer.accepted === false && mutation.key) {
      // Without the server's state for the key there is nothing that could replace this
      // device's copy: the copy stays, only the mutation goes.
      console.warn("[watch-history] mutation refused", answer.reason ?? "", recordKey);
    }
    for (const entry of episodes) {
      const episodeKey = serverEpisodeKey(entry);
      raiseRevision(state, episodeKey, entry);
      const supersededByEpisode = newer((queued) => !!queued.episode && episodeKeyOf(queued.episode) === episodeKey);
      if (!supersededByRecord && !supersededByEpisode) applyEpisode(local, entry);
    }
  });
  return undefined;
}

function mergeSnapshot(state: WatchHistorySyncState, snapshot: HistorySnapshot): void {
  const previous = state.generation;
  const serverGeneration = asGeneration(snapshot.generation);
  const advanced = serverGeneration > previous;
  state.generation = Math.max(previous, serverGeneration);
  // A pending clear outranks everything the account held before it.
  if (state.pending.some((mutation) => mutation.operation === "clear")) return;

  const protectedRecords = new Set<string>();
  const protectedEpisodes = new Set<string>();
  const protectedSeries = new Set<string>();
  for (const mutation of state.pending) {
    if (!mutation.key) continue;
    protectedRecords.add(recordKeyOf(mutation.key));
    if (mutation.episode) protectedEpisodes.add(episodeKeyOf(mutation.episode));
    else protectedSeries.add(recordKeyOf(mutation.key));
  }
  const episodeProtected = (episode: EpisodePlaybackState) =>
    protectedEpisodes.has(episodeKeyOf(episode)) || protectedSeries.has(seriesKeyOf(episode));
  // A copy the account lacks goes up, unless a clear since this device's last sync covers it.
  const clearedAt = playedAt(snapshot.cleared_at);
  const coveredByClear = (local: { lastPlayedAt: string }) =>
    advanced && (Number.isNaN(clearedAt) || !(playedAt(local.lastPlayedAt) > clearedAt));

  const uploads: MutationInput[] = [];
  editWatchState((local) => {
    const serverRecords = new Map<string, ServerEntry>();
    for (const entry of [...(snapshot.records ?? []), ...(snapshot.tombstones ?? [])]) {
      const key = serverRecordKey(entry);
      serverRecords.set(key, entry);
      raiseRevision(state, key, entry);
      if (protectedRecords.has(key)) continue;
      const { playlistId, type, itemId } = localRecordOf(entry);
      const mine = local.getRecord(playlistId, type, itemId);
      // Played here while signed out, after the account's copy was written: the later play wins.
      if (mine && playedLater(mine, entry)) uploads.push({ operation: "upsert", key: keyOfRecord(mine), record: mine });
      else applyRecord(local, entry);
    }
    for (const record of local.records()) {
      const key = recordKeyOf(keyOfRecord(record));
      if (protectedRecords.has(key) || serverRecords.has(key)) continue;
      if (coveredByClear(record)) local.removeRecord(record.playlistId, record.type, record.itemId);
      else uploads.push({ operation: "upsert", key: keyOfRecord(record), record });
    }

    if (!Array.isArray(snapshot.episodes) && !Array.isArray(snapshot.episode_tombstones)) return;
    const uploadEpisode = (episode: EpisodePlaybackState) => {
      const series = local.getRecord(episode.playlistId, "series", episode.seriesId);
      if (series) uploads.push({ operation: "upsert", key: keyOfRecord(series), record: series, episode });
      return series !== null;
    };
    const serverEpisodes = new Map<string, ServerEntry>();
    for (const entry of [...(snapshot.episodes ?? []), ...(snapshot.episode_tombstones ?? [])]) {
      const key = serverEpisodeKey(entry);
      serverEpisodes.set(key, entry);
      raiseRevision(state, key, entry);
      const { playlistId, seriesId, episodeId } = localEpisodeOf(entry);
      if (episodeProtected({ playlistId, seriesId, episodeId } as EpisodePlaybackState)) continue;
      const mine = local.getEpisode(playlistId, seriesId, episodeId);
      if (!(mine && playedLater(mine, entry) && uploadEpisode(mine))) applyEpisode(local, entry);
    }
    for (const episode of local.episodes()) {
      if (episodeProtected(episode) || serverEpisodes.has(episodeKeyOf(episode))) continue;
      if (coveredByClear(episode)) local.removeEpisode(episode.playlistId, episode.seriesId, episode.episodeId);
      else uploadEpisode(episode);
    }
  });
  // No mutation is pending for these keys (they were not protected), so none needs coalescing.
  for (const upload of uploads) state.pending.push(newMutation(state, upload));
}
