// The catalogue's IndexedDB database: its stores, key ranges and the stream index entry form,
// shared by the page's cache operations and the index worker, which opens the same database.

export const PROVIDER_DB_NAME = "provider-data";
export const PROVIDER_DB_VERSION = 5;

export const STORE_FILES = "files";
export const STORE_CATEGORIES = "categories";
export const STORE_META = "meta";
export const STORE_EPG = "epg";
export const STORE_STREAMS = "streams";
export const STORE_COUNTS = "counts";

export const INDEX_BY_TYPE_TITLE = "by_playlist_type_title";
export const INDEX_BY_CATEGORY_TITLE = "by_category_title";

/** Every store with its key path, in the order the cache is cleared. */
const STORES: readonly [string, string | string[]][] = [
  [STORE_FILES, ["playlistId", "type"]],
  [STORE_CATEGORIES, ["playlistId", "type"]],
  [STORE_META, "id"],
  [STORE_EPG, "playlistId"],
  [STORE_STREAMS, ["playlistId", "type", "itemKey"]],
  [STORE_COUNTS, ["playlistId", "type"]],
];
export const STORE_NAMES: readonly string[] = STORES.map(([name]) => name);

/** A catalogue record in its cached form; the fields are the source's own. */
export type CatalogueItem = Record<string, unknown>;

/** An item as the stream index keeps it. */
export interface StreamIndexEntry extends CatalogueItem {
  playlistId: string;
  type: string;
  itemKey: string;
  title_sort: string;
}

export interface StreamPage {
  streams: CatalogueItem[];
  total: number | null;
  hasMore: boolean;
}

/**
 * Opens the database; without an upgrade step (the index worker) it relies on the page having
 * created the stores. The upgrade only adds what is missing: older records stay where they are.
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
          if (db.objectStoreNames.contains(store)) continue;
          const created = db.createObjectStore(store, { keyPath });
          if (store === STORE_STREAMS) {
            created.createIndex(INDEX_BY_TYPE_TITLE, ["playlistId", "type", "title_sort"]);
            created.createIndex(INDEX_BY_CATEGORY_TITLE, ["playlistId", "type", "category_id", "title_sort"]);
          }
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

const RANGE_END = "\uffff";

/** Every key of one playlist and type, in either the primary key or the title index. */
export const typeRange = (playlistId: string, type: string) =>
  IDBKeyRange.bound([playlistId, type, ""], [playlistId, type, RANGE_END]);

export const categoryRange = (playlistId: string, type: string, categoryId: IDBValidKey) =>
  IDBKeyRange.bound([playlistId, type, categoryId, ""], [playlistId, type, categoryId, RANGE_END]);

const isPresent = (value: unknown) => value !== undefined && value !== null;

/** The item's key within its playlist and type: its id, else its URL, else its name, as text. */
export function itemKeyOf(item: CatalogueItem): string {
  const key = [item.stream_id, item.series_id, item.url, item.name].find(isPresent);
  return key === undefined ? "" : String(key);
}

export function titleSortOf(name: unknown): string {
  return String(name ?? "").trim().toLocaleLowerCase();
}

export function toStreamIndexEntry(playlistId: string, type: string, item: CatalogueItem): StreamIndexEntry {
  return { ...item, playlistId, type, itemKey: itemKeyOf(item), title_sort: titleSortOf(item.name) };
}

export function fromStreamIndexEntry(entry: StreamIndexEntry): CatalogueItem {
  const { playlistId: _playlistId, type: _type, itemKey: _itemKey, title_sort: _titleSort, ...item } = entry;
  return item;
}

/** A category id given by a caller: absent, null and the empty text select the whole type. */
export function hasCategoryId(categoryId: unknown): categoryId is string | number {
  return isPresent(categoryId) && categoryId !== "";
}
