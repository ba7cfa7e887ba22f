// The catalogue's IndexedDB database and its stores (the stream blocks' form is streamBlocks.ts),
// shared by the page's cache operations and the index worker, which opens the same database.
import { convertItemEntries } from "./streamEntriesUpgrade.ts";
import { STREAM_BLOCK_KEY, type CatalogueItem } from "./streamBlocks.ts";

export type { CatalogueItem } from "./streamBlocks.ts";

export const PROVIDER_DB_NAME = "provider-data";
export const PROVIDER_DB_VERSION = 6;

export const STORE_FILES = "files";
export const STORE_CATEGORIES = "categories";
export const STORE_META = "meta";
export const STORE_EPG = "epg";
export const STORE_STREAM_BLOCKS = "stream_blocks";
export const STORE_COUNTS = "counts";

/** Where versions before blocks kept one record per item. */
const STORE_ITEM_ENTRIES = "streams";

/** Every store with its key path, in the order the cache is cleared. */
const STORES: readonly [string, string | string[]][] = [
  [STORE_FILES, ["playlistId", "type"]],
  [STORE_CATEGORIES, ["playlistId", "type"]],
  [STORE_META, "id"],
  [STORE_EPG, "playlistId"],
  [STORE_STREAM_BLOCKS, STREAM_BLOCK_KEY],
  [STORE_COUNTS, ["playlistId", "type"]],
];
export const STORE_NAMES: readonly string[] = STORES.map(([name]) => name);

export interface StreamPage {
  streams: CatalogueItem[];
  total: number | null;
  hasMore: boolean;
}

/**
 * Opens the database; without an upgrade step (the index worker) it relies on the page having
 * created the stores. The upgrade adds what is missing and carries items stored one per record
 * over into blocks; every other record stays where it is.
 */
export function openProviderDb(
  name = PROVIDER_DB_NAME,
  version = PROVIDER_DB_VERSION,
  upgrade = true,
): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(name, version);
    if (upgrade) {
      request.onupgradeneeded = () => {
        const db = request.result;
        for (const [store, keyPath] of STORES) {
          if (!db.objectStoreNames.contains(store)) db.createObjectStore(store, { keyPath });
        }
        if (db.objectStoreNames.contains(STORE_ITEM_ENTRIES)) {
          const versionChange = request.transaction!;
          convertItemEntries(versionChange, STORE_ITEM_ENTRIES, versionChange.objectStore(STORE_STREAM_BLOCKS));
        }
      };
    }
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

/** Runs `work` on a connection of its own, closed afterwards whatever happens. */
export async function withProviderDb<T>(work: (db: IDBDatabase) => Promise<T>): Promise<T> {
  const db = await openProviderDb();
  try {
    return await work(db);
  } finally {
    db.close();
  }
}

export function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

export function transactionDone(transaction: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(transaction.error);
    transaction.onabort = () => reject(transaction.error ?? new Error("transaction aborted"));
  });
}

/**
 * Visits a cursor's records in order; `visit` answers false to stop, or a number of records to
 * skip. Resolves when the walk ends, without waiting for the transaction.
 */
export function walkCursor<Cursor extends IDBCursor>(
  request: IDBRequest<Cursor | null>,
  visit: (cursor: Cursor) => boolean | number | void,
): Promise<void> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => {
      const cursor = request.result;
      if (!cursor) return resolve();
      const next = visit(cursor);
      if (next === false) return resolve();
      if (typeof next === "number") cursor.advance(next);
      else cursor.continue();
    };
    request.onerror = () => reject(request.error);
  });
}

/** A category id given by a caller: absent, null and the empty text select the whole type. */
export function hasCategoryId(categoryId: unknown): categoryId is string | number {
  return categoryId !== undefined && categoryId !== null && categoryId !== "";
}
