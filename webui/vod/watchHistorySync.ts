// Keeps the device's watch state and the account's watch history in step. Each local change made
// while signed in becomes a mutation in a per-account queue in local storage; a sync merges the
// account's snapshot into the local state, then sends the queue one mutation at a time, so what was
// watched offline reaches the account once the backend answers again.
import { backendClient } from "../account/backendClient.ts";
import { singleFlight } from "../sources/singleFlight.ts";
import {
  clearPlaybackHistory,
  getEpisodeState,
  getPlaybackState,
  listAllEpisodeStates,
  listAllPlaybackStates,
  putEpisodeState,
  putEpisodeStates,
  putPlaybackState,
  removeEpisodeState,
  removeEpisodeStates,
  removePlaybackState,
  resetPlaybackProgress,
  type EpisodePlaybackState,
  type PlaybackStateRecord,
} from "./playbackState.ts";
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

function queueMutation(state: WatchHistorySyncState, input: MutationInput): void {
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
  return singleFlight(runningSyncs, user, () => runSync(user));
}

const stillSignedIn = (user: string) => currentHistoryUser() === user;

async function runSync(user: string): Promise<void> {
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

  for (const mutation of [...state.pending]) {
    if (!stillSignedIn(user)) return;
    let answer: MutationAnswer;
    try {
      answer = (await backendClient.send<MutationAnswer>(HISTORY_ROUTE, { method: "POST", body: mutationBody(mutation) })) ?? {};
    } catch (error) {
      console.warn("[watch-history] mutation sync failed", error);
      saveState(state);
      return;
    }
    if (!stillSignedIn(user)) return;
    applyAnswer(state, mutation, answer);
    state.pending = state.pending.filter((queued) => queued.id !== mutation.id);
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

function applyRecord(entry: ServerEntry): void {
  if (isTombstone(entry)) {
    const { playlistId, type, itemId } = localRecordOf(entry);
    removePlaybackState(playlistId, type, itemId);
  } else {
    putPlaybackState(localRecordOf(entry));
  }
}

function applyAnswer(state: WatchHistorySyncState, mutation: WatchHistoryMutation, answer: MutationAnswer): void {
  state.generation = Math.max(state.generation, asGeneration(answer.generation));
  // A newer change of the same record (or episode) is still queued: this answer must not undo it.
  const newer = (sameKey: (queued: WatchHistoryMutation) => boolean) =>
    state.pending.some((queued) => queued.id !== mutation.id && sameKey(queued) && queued.clientSequence > mutation.clientSequence);
  const recordKey = mutation.key ? recordKeyOf(mutation.key) : undefined;
  const supersededByRecord = recordKey !== undefined && newer((queued) => !!queued.key && recordKeyOf(queued.key) === recordKey);

  if (answer.record) {
    raiseRevision(state, serverRecordKey(answer.record), answer.record);
    if (!supersededByRecord) applyRecord(answer.record);
  } else if (answer.accepted === false && mutation.key && !supersededByRecord) {
    removePlaybackState(mutation.key.playlistId, mutation.key.type, mutation.key.itemId);
  }

  const episodes = [...(answer.episode ? [answer.episode] : []), ...(Array.isArray(answer.episodes) ? answer.episodes : [])];
  for (const entry of episodes) {
    const episodeKey = serverEpisodeKey(entry);
    raiseRevision(state, episodeKey, entry);
    const supersededByEpisode = newer((queued) => !!queued.episode && episodeKeyOf(queued.episode) === episodeKey);
    if (supersededByRecord || supersededByEpisode) continue;
    const episode = localEpisodeOf(entry);
    if (isTombstone(entry)) removeEpisodeState(episode.playlistId, episode.seriesId, episode.episodeId);
    else putEpisodeState(episode);
  }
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

  const serverRecords = new Map<string, ServerEntry>();
  for (const entry of [...(snapshot.records ?? []), ...(snapshot.tombstones ?? [])]) {
    const key = serverRecordKey(entry);
    serverRecords.set(key, entry);
    raiseRevision(state, key, entry);
    if (!protectedRecords.has(key)) applyRecord(entry);
  }
  for (const record of listAllPlaybackStates()) {
    const key = recordKeyOf(keyOfRecord(record));
    if (protectedRecords.has(key)) continue;
    const entry = serverRecords.get(key);
    if (entry ? isTombstone(entry) : advanced) removePlaybackState(record.playlistId, record.type, record.itemId);
    // The account lacks it and was not cleared since: this device's copy goes up.
    else if (!entry) queueMutation(state, { operation: "upsert", key: keyOfRecord(record), record });
  }

  if (!Array.isArray(snapshot.episodes) && !Array.isArray(snapshot.episode_tombstones)) return;
  const serverEpisodes = new Map<string, ServerEntry>();
  const toRemove: EpisodePlaybackState[] = [];
  const toStore: EpisodePlaybackState[] = [];
  for (const entry of [...(snapshot.episodes ?? []), ...(snapshot.episode_tombstones ?? [])]) {
    const key = serverEpisodeKey(entry);
    serverEpisodes.set(key, entry);
    raiseRevision(state, key, entry);
    const episode = localEpisodeOf(entry);
    if (episodeProtected(episode)) continue;
    (isTombstone(entry) ? toRemove : toStore).push(episode);
  }
  removeEpisodeStates(toRemove);
  putEpisodeStates(toStore);
  for (const episode of listAllEpisodeStates()) {
    if (episodeProtected(episode)) continue;
    const entry = serverEpisodes.get(episodeKeyOf(episode));
    if (entry ? isTombstone(entry) : advanced) {
      removeEpisodeState(episode.playlistId, episode.seriesId, episode.episodeId);
    } else if (!entry) {
      const series = getPlaybackState(episode.playlistId, "series", episode.seriesId);
      if (series) queueMutation(state, { operation: "upsert", key: keyOfRecord(series), record: series, episode });
    }
  }
}
