import { invoke, listen } from "../native/index.ts";
import { isShellPresent } from "../native/platform.ts";

// The page side of the native downloads: command wrappers that stay harmless outside the
// shell, and the device's own catalogue of download records in IndexedDB, merged with the
// native catalog, which is the authority whenever it has an entry.

export type DownloadState = "queued" | "downloading" | "ready" | "error" | "canceled";

export interface DownloadCatalogEntry {
  id: string;
  fileName?: string;
  type?: string | null;
  playlistId?: string | null;
  itemId?: string | null;
  episodeId?: string | null;
  title?: string | null;
  localPath?: string | null;
  localUri?: string;
  state?: string | null;
  bytesDownloaded?: number | null;
  bytesTotal?: number | null;
  supportsResume?: boolean | null;
  acceptsRanges?: boolean | null;
  etag?: string | null;
  lastModified?: string | null;
  error?: string | null;
  updatedAt?: number | null;
}

export interface StartDownloadRequest {
  id: string;
  url: string;
  fileName: string;
  title: string;
  type: string;
  playlistId: string;
  itemId: string;
  episodeId?: string;
  contentLength?: number;
  acceptsRanges?: boolean;
  etag?: string;
  lastModified?: string;
}

export interface DownloadProbeResult {
  supported: boolean;
  reason?: string | null;
  contentLength?: number | null;
  contentType?: string | null;
  acceptsRanges?: boolean;
  etag?: string | null;
  lastModified?: string | null;
}

export interface DownloadRecord {
  id: string;
  type: "vod" | "series";
  playlistId: string;
  itemId: string;
  episodeId?: string;
  title: string;
  localPath?: string;
  localUri?: string;
  state: DownloadState;
  bytesDownloaded?: number;
  bytesTotal?: number;
  acceptsRanges?: boolean;
  supportsResume?: boolean;
  etag?: string;
  lastModified?: string;
  error?: string;
  updatedAt: number;
}

export function downloadId(type: string, playlistId?: string, itemId?: string, episodeId?: string): string {
  return [type, playlistId, itemId, episodeId].filter((part) => part).join(":");
}

const some = <T>(value: T | null | undefined): T | undefined => (value === null ? undefined : value);

// A finished download plays from the program's loopback server: the web view's media engine loads
// no custom scheme. The address holds a token of this run only, so it is asked for afresh and
// never stored.
async function withPlaybackUrl(entry: DownloadCatalogEntry): Promise<DownloadCatalogEntry> {
  const { localUri: _stale, ...rest } = entry;
  if (entry.state !== "ready" || !entry.localPath) return rest;
  try {
    const url = await invoke<string>("prepare_download_playback", { id: entry.id });
    return typeof url === "string" && url ? { ...rest, localUri: url } : rest;
  } catch {
    return rest;
  }
}

// ---- Command wrappers ----

export async function probeDownload(url: string): Promise<DownloadProbeResult> {
  if (!isShellPresent()) return { supported: false, reason: "Downloads require the TV app" };
  if (!isDownloadableUrl(url)) return { supported: false, reason: "Streaming playlists are not downloadable" };
  return invoke<DownloadProbeResult>("probe_download_url", { url });
}

export async function startDownload(request: StartDownloadRequest): Promise<DownloadCatalogEntry | null> {
  if (!isShellPresent()) return null;
  const entry = await invoke<DownloadCatalogEntry | null>("start_download", { request });
  return entry ? withPlaybackUrl(entry) : null;
}

export async function listNativeDownloads(): Promise<DownloadCatalogEntry[]> {
  if (!isShellPresent()) return [];
  const answer = await invoke<unknown>("list_downloads");
  return Array.isArray(answer) ? Promise.all((answer as DownloadCatalogEntry[]).map(withPlaybackUrl)) : [];
}

async function idCommand(command: string, id?: string): Promise<boolean> {
  if (!isShellPresent()) return false;
  await invoke(command, id === undefined ? undefined : { id });
  return true;
}

export const cancelDownload = (id: string) => idCommand("cancel_download", id);
export const deleteDownload = (id: string) => idCommand("delete_download", id);
export const clearNativeDownloads = () => idCommand("clear_downloads");

export async function subscribeDownloadProgress(callback: (entry: DownloadCatalogEntry) => void): Promise<() => void> {
  if (!isShellPresent()) return () => {};
  return listen<DownloadCatalogEntry>("download://progress", (entry) => {
    if (entry.state !== "ready") callback(entry);
    else void withPlaybackUrl(entry).then(callback);
  });
}

// ---- Local catalogue ----

const DB_NAME = "orvane-downloads";
const STORE = "downloads";
const memoryStore = new Map<string, DownloadRecord>();

function withStore<T>(mode: IDBTransactionMode, run: (store: IDBObjectStore) => IDBRequest<T> | undefined): Promise<T | undefined> {
  return new Promise((resolve, reject) => {
    const failure = (text: string, error: unknown) =>
      reject(new Error(error instanceof Error || error instanceof DOMException ? `${text}: ${error.message}` : text));
    let open: IDBOpenDBRequest;
    try {
      open = indexedDB.open(DB_NAME, 1);
    } catch (error) {
      failure("Failed to open downloads catalog", error);
      return;
    }
    open.onupgradeneeded = () => {
      if (!open.result.objectStoreNames.contains(STORE)) open.result.createObjectStore(STORE, { keyPath: "id" });
    };
    open.onerror = () => failure("Failed to open downloads catalog", open.error);
    open.onsuccess = () => {
      const db = open.result;
      let result: T | undefined;
      try {
        const tx = db.transaction(STORE, mode);
        const request = run(tx.objectStore(STORE));
        if (request) {
          request.onsuccess = () => (result = request.result);
          request.onerror = () => failure("Downloads catalog request failed", request.error);
        }
        tx.oncomplete = () => {
          db.close();
          resolve(result);
        };
        tx.onabort = tx.onerror = () => {
          db.close();
          failure("Downloads catalog transaction failed", tx.error);
        };
      } catch (error) {
        db.close();
        failure("Downloads catalog transaction failed", error);
      }
    };
  });
}

const hasIndexedDb = () => typeof indexedDB !== "undefined";

export async function saveDownloadRecord(record: DownloadRecord): Promise<DownloadRecord> {
  const stored = { ...record, updatedAt: record.updatedAt || Date.now() };
  const { localUri: _perRun, ...kept } = stored;
  if (!hasIndexedDb()) memoryStore.set(kept.id, kept);
  else await withStore("readwrite", (store) => store.put(kept));
  return stored;
}

const STATES = new Set<DownloadState>(["queued", "downloading", "ready", "error", "canceled"]);

export function recordFromCatalogEntry(entry: DownloadCatalogEntry): DownloadRecord | undefined {
  const { type, playlistId, itemId } = entry;
  if (!type || !playlistId || !itemId) return undefined;
  const acceptsRanges = some(entry.acceptsRanges);
  const state = STATES.has(entry.state as DownloadState) ? (entry.state as DownloadState) : "error";
  const record: DownloadRecord = {
    id: entry.id,
    type: type as DownloadRecord["type"],
    playlistId,
    itemId,
    title: entry.title || entry.fileName || entry.id,
    state,
    updatedAt: entry.updatedAt || Date.now(),
  };
  const optional: Partial<DownloadRecord> = {
    episodeId: some(entry.episodeId),
    localPath: some(entry.localPath),
    localUri: entry.localUri,
    bytesDownloaded: some(entry.bytesDownloaded),
    bytesTotal: some(entry.bytesTotal),
    acceptsRanges,
    supportsResume: some(entry.supportsResume) ?? acceptsRanges,
    etag: some(entry.etag),
    lastModified: some(entry.lastModified),
    error: some(entry.error),
  };
  for (const [key, value] of Object.entries(optional)) {
    if (value !== undefined) (record as unknown as Record<string, unknown>)[key] = value;
  }
  return record;
}

export async function storeCatalogEntry(entry: DownloadCatalogEntry): Promise<DownloadRecord | undefined> {
  const record = recordFromCatalogEntry(entry);
  return record ? saveDownloadRecord(record) : undefined;
}

async function localRecords(): Promise<DownloadRecord[]> {
  if (!hasIndexedDb()) return [...memoryStore.values()];
  const stored = (await withStore<DownloadRecord[]>("readonly", (store) => store.getAll() as IDBRequest<DownloadRecord[]>)) ?? [];
  // Earlier versions kept an address that no longer leads anywhere.
  return stored.map(({ localUri: _old, ...record }) => record);
}

const newestFirst = (a: DownloadRecord, b: DownloadRecord) => b.updatedAt - a.updatedAt;

export async function listDownloadRecords(): Promise<DownloadRecord[]> {
  const byId = new Map<string, DownloadRecord>();
  for (const record of (await localRecords()).sort(newestFirst)) if (!byId.has(record.id)) byId.set(record.id, record);
  for (const entry of await listNativeDownloads()) {
    const record = recordFromCatalogEntry(entry);
    if (!record) continue;
    const local = byId.get(record.id);
    if (!local || record.updatedAt >= local.updatedAt) byId.set(record.id, record);
  }
  return [...byId.values()].sort(newestFirst);
}

export async function removeDownloadRecord(id: string): Promise<void> {
  memoryStore.delete(id);
  if (hasIndexedDb()) await withStore("readwrite", (store) => store.delete(id));
}

export async function clearDownloadRecords(): Promise<void> {
  memoryStore.clear();
  if (hasIndexedDb()) await withStore("readwrite", (store) => store.clear());
}

// ---- Rules the pages share ----

const ACTIVE_STATES = new Set<DownloadState>(["ready", "queued", "downloading"]);

export function activeDownloads(records: DownloadRecord[], type: "vod" | "series", playlistId?: string): DownloadRecord[] {
  return records.filter((r) => r.type === type && ACTIVE_STATES.has(r.state) && (!playlistId || r.playlistId === playlistId));
}

export function downloadedItemIds(records: DownloadRecord[], type: "vod" | "series", playlistId?: string): Set<string> {
  return new Set(activeDownloads(records, type, playlistId).map((r) => r.itemId));
}

export function isReadyDownload(record: DownloadRecord | undefined): record is DownloadRecord {
  return record?.state === "ready" && Boolean(record.localUri || record.localPath);
}

// The loopback address of a finished download, else the stream itself: a path on disk is no
// source the page's player can load.
export function playableSource(url: string, record: DownloadRecord | undefined): string {
  return isReadyDownload(record) && record.localUri ? record.localUri : url;
}

export function isDownloadableUrl(url: string): boolean {
  if (!url) return false;
  const lower = url.toLowerCase();
  if (lower.includes(".m3u8") || lower.includes("mpegurl") || lower.includes("application/vnd.apple.mpegurl")) return false;
  let path = url;
  try {
    path = new URL(url).pathname;
  } catch {
    // Not a URL: the text itself is judged.
  }
  return /\.(mp4|m4v|mkv|avi|mov|webm)([?#].*)?$/i.test(path);
}

export function isAcceptableProbe(probe: DownloadProbeResult | undefined): boolean {
  if (!probe?.supported || !((probe.contentLength ?? 0) > 0)) return false;
  return !probe.contentType || !/mpegurl|vnd\.apple\.mpegurl|x-mpegurl/i.test(probe.contentType);
}

export function mergeDownloadAnswer(record: DownloadRecord, entry: DownloadCatalogEntry): DownloadRecord {
  const merged: DownloadRecord = {
    ...record,
    state: entry.state === "ready" ? "ready" : entry.state === "error" ? "error" : "downloading",
    updatedAt: entry.updatedAt || Date.now(),
  };
  const taken: Partial<DownloadRecord> = {
    localPath: some(entry.localPath),
    localUri: entry.localUri,
    bytesDownloaded: some(entry.bytesDownloaded),
    bytesTotal: some(entry.bytesTotal),
    acceptsRanges: some(entry.acceptsRanges),
    supportsResume: some(entry.acceptsRanges),
    etag: some(entry.etag),
    lastModified: some(entry.lastModified),
  };
  for (const [key, value] of Object.entries(taken)) {
    if (value !== undefined) (merged as unknown as Record<string, unknown>)[key] = value;
  }
  return merged;
}

export function downloadPercent(record: DownloadRecord | undefined): number | undefined {
  if (!record?.bytesTotal || record.bytesDownloaded === undefined) return undefined;
  return Math.min(100, Math.floor((record.bytesDownloaded / record.bytesTotal) * 100));
}
