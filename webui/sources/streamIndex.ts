// The catalogue's stream index: each type's items in title order, in blocks (streamBlocks.ts),
// from which pages are read without loading a whole catalogue, with its item counts. Older caches
// hold only whole file records; reads fall back to those (through the index worker where there
// is one) when the index has nothing.
import { readCachedFile, readCachedMeta } from "./catalogueCache.ts";
import { buildStreamIndexInWorker, readLegacyStreamPage, workersAvailable } from "./indexWorkerClient.ts";
import {
  STORE_COUNTS,
  STORE_STREAM_BLOCKS,
  hasCategoryId,
  requestResult,
  transactionDone,
  withProviderDb,
  type CatalogueItem,
  type StreamPage,
} from "./providerDb.ts";
import { readItems, readPage, replaceTypeBlocks, visitItems } from "./streamBlockStore.ts";
import { categoryKeyOf, itemKeyOf, orderCatalogue, orderCatalogueInTurns, type CategoryKey } from "./streamBlocks.ts";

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

function countCategories(items: readonly CatalogueItem[]): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const item of items) {
    const categoryId = item.category_id;
    if (categoryId !== undefined && categoryId !== null && categoryId !== "" && categoryId !== 0) {
      counts[String(categoryId)] = (counts[String(categoryId)] ?? 0) + 1;
    }
  }
  return counts;
}

function categoryCounter() {
  const counter = {
    counts: {} as Record<string, number>,
    total: 0,
    add(items: CatalogueItem[]) {
      for (const item of items) {
        const key = item.category_id === undefined || item.category_id === null ? NO_CATEGORY : String(item.category_id);
        counter.counts[key] = (counter.counts[key] ?? 0) + 1;
        counter.total++;
      }
    },
  };
  return counter;
}

const keyOf = (categoryId: unknown): CategoryKey | undefined => (hasCategoryId(categoryId) ? categoryId : undefined);

/** Replaces the type's whole index with these items, in one transaction. */
export async function writeStreamIndex(playlistId: string, type: string, items: CatalogueItem[]): Promise<void> {
  try {
    const ordered = await orderCatalogueInTurns(items);
    const record: CountRecord = { playlistId, type, count: items.length, category_counts: countCategories(items) };
    await withProviderDb(async (db) => {
      const transaction = db.transaction([STORE_STREAM_BLOCKS, STORE_COUNTS], "readwrite");
      replaceTypeBlocks(transaction.objectStore(STORE_STREAM_BLOCKS), playlistId, type, ordered);
      transaction.objectStore(STORE_COUNTS).put(record);
      await transactionDone(transaction);
    });
  } catch (error) {
    console.error(`${TAG} Failed to cache ${type} stream index for ${playlistId}:`, error);
  }
}

/**
 * Replaces one category's entries, in one transaction; an item indexed under another category
 * moves to this one.
 */
export async function writeCategoryStreamIndex(
  playlistId: string,
  type: string,
  categoryId: string | number,
  items: CatalogueItem[],
): Promise<void> {
  try {
    await withProviderDb(async (db) => {
      const transaction = db.transaction([STORE_STREAM_BLOCKS, STORE_COUNTS], "readwrite");
      const blocks = transaction.objectStore(STORE_STREAM_BLOCKS);
      const arriving = new Set(items.map(itemKeyOf));
      const kept: CatalogueItem[] = [];
      const keep = (batch: CatalogueItem[]) => {
        for (const item of batch) if (categoryKeyOf(item) !== categoryId && !arriving.has(itemKeyOf(item))) kept.push(item);
      };
      readItems(blocks, playlistId, type, undefined, keep, () => replaceTypeBlocks(blocks, playlistId, type, orderCatalogue([...kept, ...items])));

      const store = transaction.objectStore(STORE_COUNTS);
      const read = store.get([playlistId, type]);
      read.onsuccess = () => {
        const categoryCounts = { ...(read.result as CountRecord | undefined)?.category_counts };
        categoryCounts[String(categoryId)] = items.length;
        const count = Object.values(categoryCounts).reduce((sum, n) => sum + n, 0);
        store.put({ playlistId, type, count, category_counts: categoryCounts } satisfies CountRecord);
      };
      await transactionDone(transaction);
    });
  } catch (error) {
    console.error(`${TAG} Failed to cache ${type} category ${categoryId} stream index for ${playlistId}:`, error);
  }
}

/** A page read from the blocks that hold it, whatever its offset. */
const readIndexPage = (playlistId: string, type: string, categoryId: unknown, offset: number, limit: number) =>
  withProviderDb((db) => readPage(db.transaction(STORE_STREAM_BLOCKS).objectStore(STORE_STREAM_BLOCKS), playlistId, type, keyOf(categoryId), offset, limit));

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

/**
 * Hands `visit` the items of the type (or one category) a batch at a time, so that a caller that
 * keeps only what it needs holds no more than a batch: from the index, else from the file record.
 */
export async function visitCachedStreams(
  playlistId: string,
  type: string,
  visit: (items: CatalogueItem[]) => void,
  categoryId?: string | number | null,
): Promise<void> {
  let visited = 0;
  try {
    await withProviderDb((db) =>
      visitItems(db.transaction(STORE_STREAM_BLOCKS).objectStore(STORE_STREAM_BLOCKS), playlistId, type, keyOf(categoryId), (items) => {
        visited += items.length;
        visit(items);
      }),
    );
    if (visited > 0) return;
  } catch (error) {
    console.warn(`${TAG} Failed to read ${type} stream index for ${playlistId}; falling back to legacy cache`, error);
    if (visited > 0) return;
  }
  const streams = (await readCachedFile(playlistId, type))?.streams ?? [];
  visit(hasCategoryId(categoryId) ? streams.filter((item) => item.category_id === categoryId) : streams);
}

/** Every item of the type (or one category): from the index, else from the file record. */
export async function getCachedStreams(playlistId: string, type: string, categoryId?: string | number | null): Promise<CatalogueItem[]> {
  const found: CatalogueItem[] = [];
  await visitCachedStreams(
    playlistId,
    type,
    (items) => {
      for (const item of items) found.push(item);
    },
    categoryId,
  );
  return found;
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
  try {
    const fromIndex = await withProviderDb(async (db) => {
      const counter = categoryCounter();
      await visitItems(db.transaction(STORE_STREAM_BLOCKS).objectStore(STORE_STREAM_BLOCKS), playlistId, type, undefined, counter.add);
      if (counter.total > 0) {
        const transaction = db.transaction(STORE_COUNTS, "readwrite");
        transaction.objectStore(STORE_COUNTS).put({ playlistId, type, count: counter.total, category_counts: counter.counts } satisfies CountRecord);
        await transactionDone(transaction);
      }
      return counter;
    });
    if (fromIndex.total > 0) return fromIndex.counts;
  } catch (error) {
    console.error(`${TAG} Failed to compute ${type} category counts for ${playlistId}:`, error);
  }
  const counter = categoryCounter();
  await visitCachedStreams(playlistId, type, counter.add);
  return counter.counts;
}
