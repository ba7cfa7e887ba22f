// The per-item stream index, ordered by title, from which pages are read without loading a whole
// catalogue, with its item counts. Older caches hold only whole file records; reads fall back to
// those (through the index worker where there is one) when the index has nothing.
import { readCachedFile, readCachedMeta } from "./catalogueCache.ts";
import { CATALOGUE_CHUNK_SIZE, yieldToEventLoop } from "./chunks.ts";
import { buildStreamIndexInWorker, readLegacyStreamPage, workersAvailable } from "./indexWorkerClient.ts";
import {
  INDEX_BY_CATEGORY_TITLE,
  INDEX_BY_TYPE_TITLE,
  STORE_COUNTS,
  STORE_STREAMS,
  categoryRange,
  fromStreamIndexEntry,
  hasCategoryId,
  requestResult,
  toStreamIndexEntry,
  transactionDone,
  typeRange,
  walkCursor,
  withProviderDb,
  type CatalogueItem,
  type StreamIndexEntry,
  type StreamPage,
} from "./providerDb.ts";

const TAG = "[provider-data]";

export interface CountRecord {
  playlistId: string;
  type: string;
  count: number;
  category_counts?: Record<string, number>;
}

export interface StreamPageOptions {
  offset?: number;
  limit?: number;
  categoryId?: string | number | null;
  skipIndexBuild?: boolean;
}

/** Items without a category are counted under a key that no category id can equal. */
const NO_CATEGORY = "\u0000";

/** Puts the items in transactions of one chunk each; answers the keys written and the counts. */
async function putEntries(db: IDBDatabase, playlistId: string, type: string, items: CatalogueItem[]) {
  const keys = new Set<string>();
  const categoryCounts: Record<string, number> = {};
  for (let start = 0; start < items.length; start += CATALOGUE_CHUNK_SIZE) {
    const transaction = db.transaction(STORE_STREAMS, "readwrite");
    const store = transaction.objectStore(STORE_STREAMS);
    for (const item of items.slice(start, start + CATALOGUE_CHUNK_SIZE)) {
      const entry = toStreamIndexEntry(playlistId, type, item);
      store.put(entry);
      keys.add(entry.itemKey);
      const categoryId = item.category_id;
      if (categoryId !== undefined && categoryId !== null && categoryId !== "" && categoryId !== 0) {
        categoryCounts[String(categoryId)] = (categoryCounts[String(categoryId)] ?? 0) + 1;
      }
    }
    await transactionDone(transaction);
    await yieldToEventLoop();
  }
  return { keys, categoryCounts };
}

async function putCounts(db: IDBDatabase, record: CountRecord): Promise<void> {
  const transaction = db.transaction(STORE_COUNTS, "readwrite");
  transaction.objectStore(STORE_COUNTS).put(record);
  await transactionDone(transaction);
}

/** Replaces the type's whole index with these items. */
export async function writeStreamIndex(playlistId: string, type: string, items: CatalogueItem[]): Promise<void> {
  try {
    await withProviderDb(async (db) => {
      const { keys, categoryCounts } = await putEntries(db, playlistId, type, items);
      const transaction = db.transaction(STORE_STREAMS, "readwrite");
      // Keys alone: which entries left the catalogue shows in their keys, and values cost a clone each.
      await walkCursor(transaction.objectStore(STORE_STREAMS).openKeyCursor(typeRange(playlistId, type)), (cursor) => {
        if (!keys.has(String((cursor.primaryKey as IDBValidKey[])[2]))) transaction.objectStore(STORE_STREAMS).delete(cursor.primaryKey);
      });
      await transactionDone(transaction);
      await putCounts(db, { playlistId, type, count: items.length, category_counts: categoryCounts });
    });
  } catch (error) {
    console.error(`${TAG} Failed to cache ${type} stream index for ${playlistId}:`, error);
  }
}

/** Replaces one category's entries; an item indexed under another category moves to this one. */
export async function writeCategoryStreamIndex(
  playlistId: string,
  type: string,
  categoryId: string | number,
  items: CatalogueItem[],
): Promise<void> {
  try {
    await withProviderDb(async (db) => {
      const clearing = db.transaction(STORE_STREAMS, "readwrite");
      const index = clearing.objectStore(STORE_STREAMS).index(INDEX_BY_CATEGORY_TITLE);
      await walkCursor(index.openKeyCursor(categoryRange(playlistId, type, categoryId)), (cursor) => {
        clearing.objectStore(STORE_STREAMS).delete(cursor.primaryKey);
      });
      await transactionDone(clearing);
      await putEntries(db, playlistId, type, items);

      const counting = db.transaction(STORE_COUNTS, "readwrite");
      const store = counting.objectStore(STORE_COUNTS);
      const read = store.get([playlistId, type]);
      read.onsuccess = () => {
        const categoryCounts = { ...(read.result as CountRecord | undefined)?.category_counts };
        categoryCounts[String(categoryId)] = items.length;
        const count = Object.values(categoryCounts).reduce((sum, n) => sum + n, 0);
        store.put({ playlistId, type, count, category_counts: categoryCounts } satisfies CountRecord);
      };
      await transactionDone(counting);
    });
  } catch (error) {
    console.error(`${TAG} Failed to cache ${type} category ${categoryId} stream index for ${playlistId}:`, error);
  }
}

function indexCursor(db: IDBDatabase, playlistId: string, type: string, categoryId: unknown) {
  const store = db.transaction(STORE_STREAMS).objectStore(STORE_STREAMS);
  return hasCategoryId(categoryId)
    ? store.index(INDEX_BY_CATEGORY_TITLE).openCursor(categoryRange(playlistId, type, categoryId))
    : store.index(INDEX_BY_TYPE_TITLE).openCursor(typeRange(playlistId, type));
}

async function readIndexPage(playlistId: string, type: string, categoryId: unknown, offset: number, limit: number) {
  return withProviderDb(async (db) => {
    const streams: CatalogueItem[] = [];
    let hasMore = false;
    let skipping = offset > 0;
    await walkCursor(indexCursor(db, playlistId, type, categoryId), (cursor) => {
      if (skipping) {
        // The cursor opens on the first entry; advancing by the offset lands past the skipped ones.
        skipping = false;
        return offset;
      }
      if (streams.length === limit) {
        hasMore = true;
        return false;
      }
      streams.push(fromStreamIndexEntry(cursor.value as StreamIndexEntry));
      return undefined;
    });
    return { streams, hasMore };
  });
}

function pageNumber(value: number | undefined, fallback: number, least: number): number {
  return typeof value === "number" && Number.isFinite(value) ? Math.max(least, Math.floor(value)) : fallback;
}

/** One page of the type (or one category), in title order. */
export async function getStreamPage(playlistId: string, type: string, options: StreamPageOptions = {}): Promise<StreamPage> {
  const offset = pageNumber(options.offset, 0, 0);
  const limit = pageNumber(options.limit, 100, 1);
  const { categoryId } = options;
  try {
    const { streams, hasMore } = await readIndexPage(playlistId, type, categoryId, offset, limit);
    if (streams.length > 0) {
      const total = hasCategoryId(categoryId)
        ? ((await getCategoryCounts(playlistId, type))[String(categoryId)] ?? null)
        : await getStreamCount(playlistId, type);
      return { streams, total, hasMore };
    }
  } catch (error) {
    console.error(`${TAG} Failed to read ${type} stream page for ${playlistId}:`, error);
  }

  const legacy = await readLegacyStreamPage(playlistId, type, { categoryId, offset, limit }).catch(() => null);
  if (legacy) return legacy;
  if (!options.skipIndexBuild && workersAvailable() && !hasCategoryId(categoryId)) {
    const built = await buildStreamIndexInWorker(playlistId, type).catch(() => 0);
    if (built > 0) return getStreamPage(playlistId, type, { ...options, skipIndexBuild: true });
  }
  if (hasCategoryId(categoryId)) return { streams: [], total: 0, hasMore: false };
  const all = await getCachedStreams(playlistId, type);
  return { streams: all.slice(offset, offset + limit), total: all.length, hasMore: offset + limit < all.length };
}

/** Every item of the type (or one category): from the index, else from the file record. */
export async function getCachedStreams(playlistId: string, type: string, categoryId?: string | number | null): Promise<CatalogueItem[]> {
  try {
    const items = await withProviderDb(async (db) => {
      const found: CatalogueItem[] = [];
      await walkCursor(indexCursor(db, playlistId, type, categoryId), (cursor) => {
        found.push(fromStreamIndexEntry(cursor.value as StreamIndexEntry));
      });
      return found;
    });
    if (items.length > 0) return items;
  } catch (error) {
    console.warn(`${TAG} Failed to read ${type} stream index for ${playlistId}; falling back to legacy cache`, error);
  }
  const file = await readCachedFile(playlistId, type);
  if (!file) return [];
  const streams = file.streams ?? [];
  return hasCategoryId(categoryId) ? streams.filter((item) => item.category_id === categoryId) : streams;
}

async function readCounts(playlistId: string, type: string): Promise<CountRecord | undefined> {
  return withProviderDb((db) =>
    requestResult<CountRecord | undefined>(db.transaction(STORE_COUNTS).objectStore(STORE_COUNTS).get([playlistId, type])),
  );
}

const META_COUNT_FIELD = { live: "live_count", vod: "vod_count", series: "series_count" } as const;

export async function getStreamCount(playlistId: string, type: string): Promise<number | null> {
  try {
    const record = await readCounts(playlistId, type);
    if (typeof record?.count === "number") return record.count;
  } catch (error) {
    console.error(`${TAG} Failed to get ${type} count for ${playlistId}:`, error);
  }
  const field = META_COUNT_FIELD[type as keyof typeof META_COUNT_FIELD];
  const fromMeta = field ? (await readCachedMeta(playlistId))?.[field] : undefined;
  return fromMeta ?? null;
}

/** Items per category id: stored counts, else counted once from the index and stored. */
export async function getCategoryCounts(playlistId: string, type: string): Promise<Record<string, number>> {
  try {
    const record = await readCounts(playlistId, type);
    if (record?.category_counts) return record.category_counts;
  } catch (error) {
    console.error(`${TAG} Failed to get cached ${type} category counts for ${playlistId}:`, error);
  }
  const countInto = (counts: Record<string, number>, item: CatalogueItem) => {
    const key = item.category_id === undefined || item.category_id === null ? NO_CATEGORY : String(item.category_id);
    counts[key] = (counts[key] ?? 0) + 1;
  };
  try {
    return await withProviderDb(async (db) => {
      const counts: Record<string, number> = {};
      let total = 0;
      await walkCursor(indexCursor(db, playlistId, type, undefined), (cursor) => {
        countInto(counts, cursor.value as StreamIndexEntry);
        total++;
      });
      if (total > 0) await putCounts(db, { playlistId, type, count: total, category_counts: counts });
      return counts;
    });
  } catch (error) {
    console.error(`${TAG} Failed to compute ${type} category counts for ${playlistId}:`, error);
  }
  const counts: Record<string, number> = {};
  for (const item of await getCachedStreams(playlistId, type)) countInto(counts, item);
  return counts;
}
