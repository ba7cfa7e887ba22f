// How the last playback of each channel, film or episode went, kept on this device only: the
// records live in IndexedDB with local storage as the fallback, capped in number and age, and are
// read back stale-marked so that an old verdict never looks current.

export type ReliabilityStatus = "unknown" | "good" | "degraded" | "failed" | "external";
export type ReliabilityItemType = "live" | "movie" | "episode";
export type ReliabilityErrorCode =
  | "network"
  | "media"
  | "format"
  | "timeout"
  | "autoplay"
  | "provider"
  | "unsupported"
  | "unknown";
export type ReliabilityEngine =
  | "hlsjs"
  | "native-hls"
  | "android-exoplayer"
  | "avplayer"
  | "libvlc"
  | "libmpv"
  | "external";
export type ReliabilityAttemptKind = "preview" | "fullscreen" | "detail" | "search" | "external";

export interface MediaReliabilityRecord {
  key: string;
  playlistId: string;
  type: ReliabilityItemType;
  itemId: string;
  parentId?: string;
  status: ReliabilityStatus;
  lastAttemptAt: string;
  lastConfirmedAt?: string;
  startupMs?: number;
  bufferingMs?: number;
  bufferingEvents?: number;
  retryCount?: number;
  fatalErrors?: number;
  lastErrorCode?: ReliabilityErrorCode;
  engine?: ReliabilityEngine;
  attemptKind?: ReliabilityAttemptKind;
  observedAt: string;
}

export interface ReliabilityReadRecord extends MediaReliabilityRecord {
  stale: boolean;
}

export interface ReliabilityInput {
  playlistId: string | number | null | undefined;
  type: ReliabilityItemType;
  itemId: string | number | null | undefined;
  parentId?: string | number | null;
  engine?: ReliabilityEngine;
  attemptKind?: ReliabilityAttemptKind;
}

export interface ReliabilityContext {
  key: string;
  playlistId: string;
  type: ReliabilityItemType;
  itemId: string;
  parentId?: string;
  engine?: ReliabilityEngine;
  attemptKind?: ReliabilityAttemptKind;
}

const DB_NAME = "orvane-media-reliability";
const STORE = "records";
const LOCAL_KEY = "orvane_media_reliability";
const DISABLED_KEY = "orvane_media_reliability_disabled";
export const RELIABILITY_CHANGED_EVENT = "orvane-reliability-changed";

const MAX_RECORDS = 2000;
const DAY_MS = 24 * 60 * 60 * 1000;
const MAX_AGE_MS = 30 * DAY_MS;
const STALE_AGE_MS = 14 * DAY_MS;
const SLOW_START_MS = 5000;
const EARLIEST_COMMIT_MS = 5000;
const STABLE_MS = 15000;
const DEGRADED_BUFFERING_MS = 2000;

const STATUSES = new Set<string>(["unknown", "good", "degraded", "failed", "external"]);
const TYPES = new Set<string>(["live", "movie", "episode"]);
const ERROR_CODES = new Set<string>(["network", "media", "format", "timeout", "autoplay", "provider", "unsupported", "unknown"]);
const ENGINES = new Set<string>(["hlsjs", "native-hls", "android-exoplayer", "avplayer", "libvlc", "libmpv", "external"]);
const ATTEMPT_KINDS = new Set<string>(["preview", "fullscreen", "detail", "search", "external"]);
const COUNTERS = ["startupMs", "bufferingMs", "bufferingEvents", "retryCount", "fatalErrors"] as const;

function trimmed(value: unknown): string {
  return value === null || value === undefined ? "" : String(value).trim();
}

export function reliabilityContext(input: ReliabilityInput | ReliabilityContext): ReliabilityContext {
  const playlistId = trimmed(input.playlistId);
  let itemId = trimmed(input.itemId);
  if (input.type === "live") itemId = itemId.replace(/^stream_/i, "");
  if (!playlistId || !itemId) throw new Error("Media reliability requires playlist and item identity");
  const parentId = trimmed(input.parentId);
  const key =
    input.type === "episode" && parentId
      ? `${playlistId}:episode:${parentId}:${itemId}`
      : `${playlistId}:${input.type}:${itemId}`;
  const context: ReliabilityContext = { key, playlistId, type: input.type, itemId };
  if (parentId) context.parentId = parentId;
  if (input.engine) context.engine = input.engine;
  if (input.attemptKind) context.attemptKind = input.attemptKind;
  return context;
}

export function reliabilityKey(input: ReliabilityInput): string {
  return reliabilityContext(input).key;
}

function isTime(value: unknown): value is string {
  return typeof value === "string" && value.trim() !== "" && !Number.isNaN(Date.parse(value));
}

function nonEmptyText(value: unknown): value is string {
  return typeof value === "string" && value.trim() !== "";
}

/** The record's known, valid fields, or null when a required one is missing or wrong. */
export function validateRecord(value: unknown): MediaReliabilityRecord | null {
  if (!value || typeof value !== "object" || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  for (const field of ["key", "playlistId", "type", "itemId", "status", "lastAttemptAt", "observedAt"]) {
    if (!nonEmptyText(v[field])) return null;
  }
  if (!STATUSES.has(v.status as string) || !TYPES.has(v.type as string)) return null;
  if (!isTime(v.lastAttemptAt) || !isTime(v.observedAt)) return null;
  const record: MediaReliabilityRecord = {
    key: v.key as string,
    playlistId: v.playlistId as string,
    type: v.type as ReliabilityItemType,
    itemId: v.itemId as string,
    status: v.status as ReliabilityStatus,
    lastAttemptAt: v.lastAttemptAt as string,
    observedAt: v.observedAt as string,
  };
  if (nonEmptyText(v.parentId)) record.parentId = v.parentId;
  if (isTime(v.lastConfirmedAt)) record.lastConfirmedAt = v.lastConfirmedAt;
  for (const counter of COUNTERS) {
    const n = v[counter];
    if (typeof n === "number" && Number.isFinite(n) && n >= 0) record[counter] = n;
  }
  if (typeof v.lastErrorCode === "string" && ERROR_CODES.has(v.lastErrorCode))
    record.lastErrorCode = v.lastErrorCode as ReliabilityErrorCode;
  if (typeof v.engine === "string" && ENGINES.has(v.engine)) record.engine = v.engine as ReliabilityEngine;
  if (typeof v.attemptKind === "string" && ATTEMPT_KINDS.has(v.attemptKind))
    record.attemptKind = v.attemptKind as ReliabilityAttemptKind;
  return record;
}

/** At most 2,000 records observed within 30 days of `now`, newest first. */
export function pruneRecords(records: MediaReliabilityRecord[], now = Date.now()): MediaReliabilityRecord[] {
  return records
    .filter((r) => Date.parse(r.observedAt) >= now - MAX_AGE_MS)
    .sort((a, b) => Date.parse(b.observedAt) - Date.parse(a.observedAt))
    .slice(0, MAX_RECORDS);
}

/** Per key the later observation (the later list wins a tie), pruned. */
export function mergeRecords(lists: MediaReliabilityRecord[][], now = Date.now()): MediaReliabilityRecord[] {
  const byKey = new Map<string, MediaReliabilityRecord>();
  for (const list of lists) {
    for (const record of list) {
      const held = byKey.get(record.key);
      if (!held || Date.parse(record.observedAt) >= Date.parse(held.observedAt)) byKey.set(record.key, record);
    }
  }
  return pruneRecords([...byKey.values()], now);
}

function storageGet(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function isDisabled(): boolean {
  return storageGet(DISABLED_KEY) === "true";
}

function readLocalList(): MediaReliabilityRecord[] {
  const text = storageGet(LOCAL_KEY);
  if (!text) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!parsed || typeof parsed !== "object") return [];
  const values = Array.isArray(parsed) ? parsed : Object.values(parsed);
  return values.map(validateRecord).filter((r): r is MediaReliabilityRecord => r !== null);
}

function writeLocalList(records: MediaReliabilityRecord[]): void {
  try {
    localStorage.setItem(LOCAL_KEY, JSON.stringify(records));
  } catch {
    // A full or missing local storage keeps the records in memory only.
  }
}

function openDatabase(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    if (typeof indexedDB === "undefined") {
      reject(new Error("IndexedDB unavailable"));
      return;
    }
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.open(DB_NAME, 1);
    } catch {
      reject(new Error("IndexedDB open failed"));
      return;
    }
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE, { keyPath: "key" });
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(new Error("IndexedDB open failed"));
  });
}

async function readDatabase(): Promise<MediaReliabilityRecord[]> {
  const db = await openDatabase();
  try {
    return await new Promise((resolve, reject) => {
      const request = db.transaction(STORE, "readonly").objectStore(STORE).getAll();
      request.onsuccess = () =>
        resolve((request.result as unknown[]).map(validateRecord).filter((r): r is MediaReliabilityRecord => r !== null));
      request.onerror = () => reject(new Error("IndexedDB request failed"));
    });
  } finally {
    db.close();
  }
}

async function writeDatabase(records: MediaReliabilityRecord[]): Promise<void> {
  const db = await openDatabase();
  try {
    await new Promise<void>((resolve, reject) => {
      const tx = db.transaction(STORE, "readwrite");
      const store = tx.objectStore(STORE);
      store.clear();
      for (const record of records) store.put(record);
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(new Error("IndexedDB write failed"));
      tx.onabort = () => reject(new Error("IndexedDB write aborted"));
    });
  } finally {
    db.close();
  }
}

function deleteDatabase(): Promise<void> {
  return new Promise((resolve, reject) => {
    if (typeof indexedDB === "undefined") {
      resolve();
      return;
    }
    const request = indexedDB.deleteDatabase(DB_NAME);
    request.onsuccess = () => resolve();
    request.onblocked = () => resolve();
    request.onerror = () => reject(new Error("IndexedDB delete failed"));
  });
}

type Listener = (record: MediaReliabilityRecord) => void;

const memory = new Map<string, MediaReliabilityRecord>();
let loaded = false;
let pendingLoad: Promise<void> | null = null;
const listeners = new Set<Listener>();
const activeAttempts = new Map<string, MediaReliabilityAttempt>();

function ensureLoaded(): Promise<void> {
  if (loaded) return Promise.resolve();
  if (!pendingLoad) {
    pendingLoad = (async () => {
      const local = readLocalList();
      let fromDb: MediaReliabilityRecord[] = [];
      let dbRead = false;
      try {
        fromDb = await readDatabase();
        dbRead = true;
      } catch {
        // An unreadable database counts as empty; local storage carries the records.
      }
      const merged = mergeRecords([local, fromDb]);
      memory.clear();
      for (const record of merged) memory.set(record.key, record);
      if (dbRead && local.length > 0) {
        try {
          await writeDatabase(merged);
        } catch {
          writeLocalList(merged);
        }
      }
      loaded = true;
    })().finally(() => {
      pendingLoad = null;
    });
  }
  return pendingLoad;
}

function pruneMemory(): MediaReliabilityRecord[] {
  const kept = pruneRecords([...memory.values()]);
  memory.clear();
  for (const record of kept) memory.set(record.key, record);
  return kept;
}

function staleMarked(record: MediaReliabilityRecord, now = Date.now()): ReliabilityReadRecord {
  const stale = now - Date.parse(record.observedAt) > STALE_AGE_MS;
  return stale ? { ...record, status: "unknown", stale: true } : { ...record, stale: false };
}

export async function saveReliabilityRecord(value: unknown): Promise<MediaReliabilityRecord | null> {
  const record = validateRecord(value);
  if (!record) return null;
  if (isDisabled()) return record;
  await ensureLoaded();
  memory.set(record.key, record);
  const all = pruneMemory();
  try {
    await writeDatabase(all);
  } catch {
    try {
      await deleteDatabase();
    } catch {
      // The list goes to local storage whether or not the broken database could be removed.
    }
    writeLocalList(pruneMemory());
  }
  for (const listener of [...listeners]) listener({ ...record });
  window.dispatchEvent(new CustomEvent(RELIABILITY_CHANGED_EVENT, { detail: { ...record } }));
  return record;
}

export async function getReliabilityRecord(key: string): Promise<ReliabilityReadRecord | null> {
  if (isDisabled()) return null;
  await ensureLoaded();
  const record = memory.get(key);
  return record ? staleMarked(record) : null;
}

export async function listReliabilityRecords(playlistId?: string): Promise<ReliabilityReadRecord[]> {
  if (isDisabled()) return [];
  await ensureLoaded();
  const now = Date.now();
  return pruneMemory()
    .filter((r) => playlistId === undefined || r.playlistId === playlistId)
    .map((r) => staleMarked(r, now));
}

export function subscribeReliability(listener: Listener): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

export async function clearReliabilityRecords(): Promise<void> {
  if (pendingLoad) await pendingLoad.catch(() => {});
  memory.clear();
  loaded = true;
  try {
    localStorage.removeItem(LOCAL_KEY);
  } catch {
    // Nothing stored there, or no local storage at all.
  }
  await deleteDatabase().catch(() => {});
}

export function finishActiveAttempts(): void {
  for (const attempt of activeAttempts.values()) attempt.cancelTimers();
  activeAttempts.clear();
}

export async function recordExternalPlayback(
  input: ReliabilityInput | ReliabilityContext,
): Promise<MediaReliabilityRecord | null> {
  const context = reliabilityContext(input);
  const now = new Date().toISOString();
  return saveReliabilityRecord({
    key: context.key,
    playlistId: context.playlistId,
    type: context.type,
    itemId: context.itemId,
    ...(context.parentId ? { parentId: context.parentId } : {}),
    status: "external",
    lastAttemptAt: now,
    bufferingMs: 0,
    engine: "external",
    attemptKind: "external",
    observedAt: now,
  });
}

function normalizeCode(code: unknown): ReliabilityErrorCode {
  const text = trimmed(code).toLowerCase() || "unknown";
  return (ERROR_CODES.has(text) ? text : "unknown") as ReliabilityErrorCode;
}

let attemptCounter = 0;

/** One watch of one item, turning its milestones into a record. */
export class MediaReliabilityAttempt {
  readonly token = `media-reliability-${++attemptCounter}`;
  readonly context: ReliabilityContext;
  private readonly startedAt = performance.now();
  private readonly startedWall = new Date().toISOString();
  private firstFrameAt: number | null = null;
  private firstFrameWall: string | null = null;
  private bufferingSince: number | null = null;
  private bufferingTotal = 0;
  private bufferingEvents = 0;
  private retries = 0;
  private fatalErrors = 0;
  private lastErrorCode: ReliabilityErrorCode | null = null;
  private fatalSeen = false;
  private startDegraded = false;
  private startFailed = false;
  private finished = false;
  private finishResult: Promise<MediaReliabilityRecord> | null = null;
  private commitChain: Promise<unknown> = Promise.resolve();
  private commitTimer: ReturnType<typeof setTimeout> | null = null;
  private stableTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(context: ReliabilityContext) {
    this.context = context;
  }

  markStartupDegraded(): void {
    if (this.firstFrameAt === null && !this.finished) this.startDegraded = true;
  }

  markStartupFailed(): void {
    if (this.firstFrameAt !== null || this.finished || this.startFailed) return;
    this.startDegraded = true;
    this.startFailed = true;
    this.lastErrorCode = "timeout";
    this.commit("failed");
  }

  markFirstFrame(): void {
    if (this.firstFrameAt !== null || this.finished) return;
    this.firstFrameAt = performance.now();
    this.firstFrameWall = new Date().toISOString();
    this.bufferingSince = null;
    const startup = this.firstFrameAt - this.startedAt;
    this.commitTimer = setTimeout(() => {
      this.commitTimer = null;
      this.commit(this.isDegraded() ? "degraded" : "good");
    }, Math.max(0, EARLIEST_COMMIT_MS - startup));
    this.stableTimer = setTimeout(() => {
      this.stableTimer = null;
      void this.finish("stable");
    }, STABLE_MS);
  }

  noteBufferStart(): void {
    if (this.firstFrameAt === null || this.finished || this.bufferingSince !== null) return;
    this.bufferingSince = performance.now();
  }

  noteBufferEnd(): void {
    if (this.finished) return;
    this.closeBuffering();
  }

  markRetry(code?: unknown): void {
    if (this.finished) return;
    this.retries += 1;
    this.lastErrorCode = normalizeCode(code);
  }

  markError(code?: unknown, options: { fatal?: boolean } = {}): void {
    if (this.finished) return;
    this.lastErrorCode = normalizeCode(code);
    if (options.fatal !== false) {
      this.fatalErrors += 1;
      this.fatalSeen = true;
    }
  }

  finish(reason = "close"): Promise<MediaReliabilityRecord> {
    if (!this.finishResult) this.finishResult = this.persist(reason);
    return this.finishResult;
  }

  /** Stops the timers without writing anything (the device's data is being cleared). */
  cancelTimers(): void {
    if (this.commitTimer) clearTimeout(this.commitTimer);
    if (this.stableTimer) clearTimeout(this.stableTimer);
    this.commitTimer = this.stableTimer = null;
  }

  private closeBuffering(): void {
    if (this.bufferingSince === null) return;
    this.bufferingTotal += performance.now() - this.bufferingSince;
    this.bufferingEvents += 1;
    this.bufferingSince = null;
  }

  private isDegraded(): boolean {
    const startup = this.firstFrameAt === null ? 0 : this.firstFrameAt - this.startedAt;
    return this.startDegraded || startup > SLOW_START_MS || this.retries > 0 || this.bufferingTotal >= DEGRADED_BUFFERING_MS;
  }

  private commit(status: ReliabilityStatus): void {
    const record = this.build(status);
    this.commitChain = this.commitChain.then(() => saveReliabilityRecord(record)).catch(() => null);
  }

  private async persist(reason: string): Promise<MediaReliabilityRecord> {
    this.finished = true;
    this.cancelTimers();
    this.closeBuffering();
    if (activeAttempts.get(this.context.key) === this) activeAttempts.delete(this.context.key);
    let status: ReliabilityStatus = "unknown";
    const sinceFirstFrame = this.firstFrameAt === null ? 0 : performance.now() - this.firstFrameAt;
    if (reason === "external") {
      status = "external";
    } else if (this.fatalSeen || reason === "startup-timeout" || reason === "fatal-error" || reason === "error") {
      status = "failed";
      if (!this.lastErrorCode) this.lastErrorCode = reason === "startup-timeout" ? "timeout" : "unknown";
    } else if (this.startFailed && this.firstFrameAt === null) {
      status = "failed";
    } else if (
      this.firstFrameAt !== null &&
      (reason === "stable" || reason === "normal-end" || sinceFirstFrame >= STABLE_MS || reason === "channel-switch")
    ) {
      status = this.isDegraded() ? "degraded" : "good";
    }
    const record = this.build(status);
    await this.commitChain;
    if (status !== "unknown") await saveReliabilityRecord(record).catch(() => null);
    return record;
  }

  private build(status: ReliabilityStatus): MediaReliabilityRecord {
    const c = this.context;
    const record: MediaReliabilityRecord = {
      key: c.key,
      playlistId: c.playlistId,
      type: c.type,
      itemId: c.itemId,
      status,
      lastAttemptAt: this.startedWall,
      bufferingMs: Math.round(this.bufferingTotal),
      observedAt: new Date().toISOString(),
    };
    if (c.parentId) record.parentId = c.parentId;
    if (this.firstFrameWall) record.lastConfirmedAt = this.firstFrameWall;
    if (this.firstFrameAt !== null) record.startupMs = Math.round(this.firstFrameAt - this.startedAt);
    if (this.bufferingEvents > 0) record.bufferingEvents = this.bufferingEvents;
    if (this.retries > 0) record.retryCount = this.retries;
    if (this.fatalErrors > 0) record.fatalErrors = this.fatalErrors;
    if (this.lastErrorCode) record.lastErrorCode = this.lastErrorCode;
    if (c.engine) record.engine = c.engine;
    if (c.attemptKind) record.attemptKind = c.attemptKind;
    return record;
  }
}

export function beginReliabilityAttempt(input: ReliabilityInput | ReliabilityContext): MediaReliabilityAttempt {
  const context = reliabilityContext(input);
  const held = activeAttempts.get(context.key);
  if (held) return held;
  const attempt = new MediaReliabilityAttempt(context);
  activeAttempts.set(context.key, attempt);
  return attempt;
}
