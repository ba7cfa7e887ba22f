// How a type's catalogue lies in the stream store: its items in title order, cut into blocks of
// BLOCK_SIZE, once as they come and once grouped by category, with a table of where each category
// starts in the second. A page at any offset is then the one or two blocks that hold it, read by
// their number; a record per item (or per small category) cost more to store and to count through
// than the items themselves.
import { yieldToEventLoop } from "./chunks.ts";

/** A catalogue record in its cached form; the fields are the source's own. */
export type CatalogueItem = Record<string, unknown>;

export const BLOCK_SIZE = 1_000;

/** The part holding the whole type in title order. */
export const WHOLE_TYPE = "all";
/** The part holding the items grouped by category, each category in title order. */
export const BY_CATEGORY = "by-category";
/** The record saying where each category lies in BY_CATEGORY. */
const CATEGORY_TABLE = "category-table";

export type StreamPart = typeof WHOLE_TYPE | typeof BY_CATEGORY;
/** A category id that can name a category: "12" and 12 are two. */
export type CategoryKey = string | number;

export interface StreamBlock {
  playlistId: string;
  type: string;
  part: StreamPart;
  block: number;
  /** Items in the whole part, carried by each of its blocks. */
  length: number;
  items: CatalogueItem[];
}

/** Each category's id, first position in BY_CATEGORY and number of items. */
export interface CategoryTable {
  playlistId: string;
  type: string;
  part: typeof CATEGORY_TABLE;
  block: 0;
  categories: [CategoryKey, number, number][];
}

/** Where a part's items lie: positions [start, end) of the part. */
export interface StreamSpan {
  part: StreamPart;
  start: number;
  end: number;
}

export const STREAM_BLOCK_KEY = ["playlistId", "type", "part", "block"];

const isPresent = (value: unknown) => value !== undefined && value !== null;

/** The item's key within its playlist and type: its id, else its URL, else its name, as text. */
export function itemKeyOf(item: CatalogueItem): string {
  const key = [item.stream_id, item.series_id, item.url, item.name].find(isPresent);
  return key === undefined ? "" : String(key);
}

export function titleSortOf(name: unknown): string {
  return String(name ?? "").trim().toLocaleLowerCase();
}

/** The category an item is found under, if its id can name one. */
export function categoryKeyOf(item: CatalogueItem): CategoryKey | undefined {
  const id = item.category_id;
  if (typeof id === "number") return Number.isNaN(id) ? undefined : id;
  return typeof id === "string" && id !== "" ? id : undefined;
}

const compareText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

interface Keyed {
  key: string;
  title: string;
  item: CatalogueItem;
}

const keyed = (key: string, item: CatalogueItem): Keyed => ({ key, title: titleSortOf(item.name), item });
const compareKeyed = (a: Keyed, b: Keyed) => compareText(a.title, b.title) || compareText(a.key, b.key);

function mergeSorted(a: readonly Keyed[], b: readonly Keyed[]): Keyed[] {
  const merged: Keyed[] = new Array(a.length + b.length);
  let i = 0;
  let j = 0;
  let out = 0;
  while (i < a.length && j < b.length) merged[out++] = compareKeyed(a[i]!, b[j]!) <= 0 ? a[i++]! : b[j++]!;
  while (i < a.length) merged[out++] = a[i++]!;
  while (j < b.length) merged[out++] = b[j++]!;
  return merged;
}

/**
 * One item per key (the last given wins), ordered by trimmed lower-cased title and then by key,
 * comparing code units as the database compares its keys.
 */
export function orderCatalogue(items: readonly CatalogueItem[]): CatalogueItem[] {
  const byKey = new Map<string, CatalogueItem>();
  for (const item of items) byKey.set(itemKeyOf(item), item);
  return Array.from(byKey, ([key, item]) => keyed(key, item))
    .sort(compareKeyed)
    .map((entry) => entry.item);
}

/** Items sorted or merged per task: a few milliseconds of work. */
const RUN = 8_192;

/**
 * The order of orderCatalogue, worked out in tasks of a few milliseconds: runs sorted one per
 * task, then merged a pair per task, so that a catalogue of a hundred thousand items never holds
 * the page for the fifth of a second one sort of it takes.
 */
export async function orderCatalogueInTurns(items: readonly CatalogueItem[], pause = yieldToEventLoop): Promise<CatalogueItem[]> {
  const byKey = new Map<string, CatalogueItem>();
  for (let index = 0; index < items.length; index++) {
    byKey.set(itemKeyOf(items[index]!), items[index]!);
    if (index % RUN === RUN - 1) await pause();
  }
  let runs: Keyed[][] = [];
  let run: Keyed[] = [];
  for (const [key, item] of byKey) {
    run.push(keyed(key, item));
    if (run.length < RUN) continue;
    runs.push(run.sort(compareKeyed));
    run = [];
    await pause();
  }
  if (run.length > 0) runs.push(run.sort(compareKeyed));
  while (runs.length > 1) {
    const merged: Keyed[][] = [];
    for (let index = 0; index < runs.length; index += 2) {
      merged.push(index + 1 < runs.length ? mergeSorted(runs[index]!, runs[index + 1]!) : runs[index]!);
      await pause();
    }
    runs = merged;
  }
  return (runs[0] ?? []).map((entry) => entry.item);
}

/** The ordered items of each category, in their order, the categories as they first come. */
export function categoryItems(ordered: readonly CatalogueItem[]): Map<CategoryKey, CatalogueItem[]> {
  const groups = new Map<CategoryKey, CatalogueItem[]>();
  for (const item of ordered) {
    const key = categoryKeyOf(item);
    if (key === undefined) continue;
    const list = groups.get(key);
    if (list) list.push(item);
    else groups.set(key, [item]);
  }
  return groups;
}

/** A part's blocks, made as they are asked for. */
function* partBlocks(playlistId: string, type: string, part: StreamPart, ordered: readonly CatalogueItem[]): Generator<StreamBlock> {
  for (let start = 0; start < ordered.length; start += BLOCK_SIZE) {
    const items = ordered.slice(start, start + BLOCK_SIZE);
    yield { playlistId, type, part, block: start / BLOCK_SIZE, length: ordered.length, items };
  }
}

/** Every record of a type: the whole part, the part by category and its table. */
export function* typeBlocks(playlistId: string, type: string, ordered: readonly CatalogueItem[]): Generator<StreamBlock | CategoryTable> {
  yield* partBlocks(playlistId, type, WHOLE_TYPE, ordered);
  const grouped: CatalogueItem[] = [];
  const categories: CategoryTable["categories"] = [];
  for (const [key, items] of categoryItems(ordered)) {
    categories.push([key, grouped.length, items.length]);
    for (const item of items) grouped.push(item);
  }
  yield* partBlocks(playlistId, type, BY_CATEGORY, grouped);
  yield { playlistId, type, part: CATEGORY_TABLE, block: 0, categories };
}

/** Where one category lies in the table, or nothing when the table does not name it. */
export function categorySpan(table: CategoryTable | undefined, categoryId: CategoryKey): StreamSpan | undefined {
  const entry = table?.categories.find(([key]) => key === categoryId);
  return entry && { part: BY_CATEGORY, start: entry[1], end: entry[1] + entry[2] };
}

/** The blocks holding positions [start, end). */
export function blockSpan(start: number, end: number): { first: number; last: number } {
  return { first: Math.floor(start / BLOCK_SIZE), last: Math.floor((end - 1) / BLOCK_SIZE) };
}

/** Every block of one playlist and type: a shorter key sorts first, an array after any text or number. */
export const typeBlockRange = (playlistId: string, type: string) => IDBKeyRange.bound([playlistId, type], [playlistId, type, []]);

export const partBlockRange = (playlistId: string, type: string, part: StreamPart, first = 0, last = Infinity) =>
  IDBKeyRange.bound([playlistId, type, part, first], [playlistId, type, part, last]);

export const categoryTableKey = (playlistId: string, type: string) => [playlistId, type, CATEGORY_TABLE, 0];
