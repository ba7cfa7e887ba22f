// Fetched sections in the form the cache keeps, with the version by which a refresh tells whether
// a source's catalogue changed.
import { trimCategory, trimLiveStream, trimSeries, trimVodStream } from "./cachedForms.ts";
import { CATALOGUE_CHUNK_SIZE, yieldToEventLoop } from "./chunks.ts";
import { FNV1A_OFFSET_BASIS, fnv1aUpdate } from "./fnv1a.ts";
import type {
  CatalogueRecord,
  LiveStreamRecord,
  ProviderCategory,
  SeriesRecord,
  VodStreamRecord,
} from "./providerAdapter.ts";

export interface NormalizedCatalogue {
  version: string;
  categories: ProviderCategory[];
  streams: CatalogueRecord[];
}

type Fields = Record<string, unknown>;

async function mapInChunks<T, R>(records: T[], map: (record: T) => R): Promise<R[]> {
  const mapped: R[] = [];
  for (let start = 0; start < records.length; start += CATALOGUE_CHUNK_SIZE) {
    for (const record of records.slice(start, start + CATALOGUE_CHUNK_SIZE)) mapped.push(map(record));
    await yieldToEventLoop();
  }
  return mapped;
}

/**
 * Eight hex digits over the counts and, in order, the ids, names and categories of the records;
 * icons, URLs and ratings do not enter it, so a refresh that changes only those is "unchanged".
 */
export async function catalogueVersion(categories: ProviderCategory[], items: CatalogueRecord[]): Promise<string> {
  let hash = fnv1aUpdate(FNV1A_OFFSET_BASIS, String(categories.length));
  hash = fnv1aUpdate(hash, String(items.length));
  for (let i = 0; i < categories.length; i++) {
    const category = categories[i]!;
    hash = fnv1aUpdate(fnv1aUpdate(hash, category.category_id), category.category_name);
    if ((i + 1) % CATALOGUE_CHUNK_SIZE === 0) await yieldToEventLoop();
  }
  for (let i = 0; i < items.length; i++) {
    const item = items[i] as Fields;
    hash = fnv1aUpdate(hash, item.stream_id ?? item.series_id);
    hash = fnv1aUpdate(fnv1aUpdate(hash, item.name), item.category_id);
    if ((i + 1) % CATALOGUE_CHUNK_SIZE === 0) await yieldToEventLoop();
  }
  return hash.toString(16).padStart(8, "0");
}

const TRIM_BY_TYPE: Record<string, (item: CatalogueRecord) => CatalogueRecord> = {
  live: (item) => trimLiveStream(item as LiveStreamRecord),
  vod: (item) => trimVodStream(item as VodStreamRecord),
};

const isRecord = (value: unknown): boolean => typeof value === "object" && value !== null && !Array.isArray(value);

/** Providers' lists hold the odd `null` or bare value among their records; those are skipped. */
export async function normalizeCatalogue(
  type: string,
  answeredCategories: ProviderCategory[],
  answeredItems: CatalogueRecord[],
): Promise<NormalizedCatalogue> {
  const categories = answeredCategories.filter(isRecord);
  const items = answeredItems.filter(isRecord);
  const version = await catalogueVersion(categories, items);
  const trimItem = TRIM_BY_TYPE[type] ?? ((item: CatalogueRecord) => trimSeries(item as SeriesRecord));
  return {
    version,
    categories: await mapInChunks(categories, trimCategory),
    streams: await mapInChunks(items, trimItem),
  };
}
