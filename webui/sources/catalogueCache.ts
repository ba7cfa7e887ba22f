// The device's store of catalogue data: file and category records per playlist and type, the
// playlists' meta records and their guides. No operation fails: each logs under "[provider-data]"
// and answers its neutral value, so a broken database shows as an empty catalogue, not an error.
import { currentUserId } from "./currentUserId.ts";
import { getGuide, putGuide } from "./guideRecords.ts";
import {
  STORE_CATEGORIES,
  STORE_FILES,
  STORE_META,
  STORE_NAMES,
  requestResult,
  transactionDone,
  withProviderDb,
  type CatalogueItem,
} from "./providerDb.ts";
import type { Programme } from "./xmltv.ts";

/** The playlist as the front end uses it; also the source handed to the adapters. */
export interface Playlist {
  id: string;
  name: string;
  url: string;
  type: string;
  enabled: boolean;
  username?: string | null;
  password?: string | null;
  expires?: unknown;
  epg_url?: string | null;
  last_fetched_at?: string | null;
  local_version?: string | null;
  epg_last_fetched_at?: string | null;
  live_count?: number | null;
  vod_count?: number | null;
  series_count?: number | null;
  user_id?: string | null;
}

export interface CachedFileContent {
  version: string;
  fetched_at: string;
  categories: CatalogueItem[];
  streams: CatalogueItem[];
}

/** Which categories the user hid and the order they gave; ids compare as text. */
export interface CategoryPrefs {
  hiddenCategoryIds: Set<string>;
  sortOrder: Map<string, number>;
}

const TAG = "[provider-data]";

async function logged<T>(failure: string, fallback: T, work: () => Promise<T>): Promise<T> {
  try {
    return await work();
  } catch (error) {
    console.error(`${TAG} ${failure}`, error);
    return fallback;
  }
}

async function put(store: string, record: unknown): Promise<void> {
  await withProviderDb(async (db) => {
    const transaction = db.transaction(store, "readwrite");
    transaction.objectStore(store).put(record);
    await transactionDone(transaction);
  });
}

async function get<T>(store: string, key: IDBValidKey): Promise<T | undefined> {
  return withProviderDb((db) => requestResult<T | undefined>(db.transaction(store).objectStore(store).get(key)));
}

export async function writeCachedFile(playlistId: string, type: string, file: CachedFileContent): Promise<void> {
  const written = await logged(`Failed to cache ${type} for ${playlistId}:`, false, async () => {
    await put(STORE_FILES, { playlistId, type, ...file });
    return true;
  });
  if (written) await writeCachedCategories(playlistId, type, file.categories);
}

export async function readCachedFile(playlistId: string, type: string): Promise<CachedFileContent | null> {
  return logged(`Failed to get cached ${type} for ${playlistId}:`, null, async () => {
    const record = await get<CachedFileContent & { playlistId: string; type: string }>(STORE_FILES, [playlistId, type]);
    if (!record) return null;
    const { playlistId: _playlistId, type: _type, ...file } = record;
    return file;
  });
}

export async function writeCachedCategories(playlistId: string, type: string, categories: CatalogueItem[]): Promise<void> {
  await logged(`Failed to cache ${type} categories for ${playlistId}:`, undefined, () =>
    put(STORE_CATEGORIES, { playlistId, type, categories }),
  );
}

export async function readCachedCategories(playlistId: string, type: string): Promise<CatalogueItem[] | null> {
  return logged(`Failed to get cached ${type} categories for ${playlistId}:`, null, async () => {
    const record = await get<{ categories?: CatalogueItem[] }>(STORE_CATEGORIES, [playlistId, type]);
    return record?.categories ?? null;
  });
}

/** The version a refresh compares with: the live one lives in the meta record. */
export async function readCachedVersion(playlistId: string, type: string): Promise<string | null> {
  if (type === "live") return (await readCachedMeta(playlistId))?.local_version ?? null;
  return (await readCachedFile(playlistId, type))?.version ?? null;
}

const collator = () => new Intl.Collator();

/** The type's categories without the hidden ones, in the user's order, else by name. */
export async function getCategories(playlistId: string, type: string, prefs?: CategoryPrefs): Promise<CatalogueItem[]> {
  const own = await readCachedCategories(playlistId, type);
  let categories = own;
  if (!own?.length) {
    const fileCategories = (await readCachedFile(playlistId, type))?.categories;
    categories = fileCategories?.length ? fileCategories : (own ?? fileCategories ?? null);
  }
  if (!categories) return [];
  // Older caches kept categories only in the file record; copy them over for the next read.
  if (categories !== own) void writeCachedCategories(playlistId, type, categories);

  const hidden = prefs?.hiddenCategoryIds ?? new Set<string>();
  const order = prefs?.sortOrder ?? new Map<string, number>();
  const compareNames = collator().compare;
  const nameOf = (category: CatalogueItem) => String(category.category_name ?? "");
  const visible = categories.filter((category) => !hidden.has(String(category.category_id)));
  if (order.size === 0) return visible.sort((a, b) => compareNames(nameOf(a), nameOf(b)));
  const unordered = Math.max(...order.values()) + 1;
  const rank = (category: CatalogueItem) => order.get(String(category.category_id)) ?? unordered;
  return visible.sort((a, b) => rank(a) - rank(b) || compareNames(nameOf(a), nameOf(b)));
}

export async function writeCachedMeta(playlistId: string, playlist: Playlist): Promise<void> {
  await logged(`Failed to cache meta for ${playlistId}:`, undefined, () => put(STORE_META, playlist));
}

export async function readCachedMeta(playlistId: string): Promise<Playlist | null> {
  return logged(`Failed to get cached meta for ${playlistId}:`, null, async () => (await get<Playlist>(STORE_META, playlistId)) ?? null);
}

/** The meta records of one user (by default the signed-in one), in key order; none without a user. */
export async function readAllCachedMetas(userId: string | null | undefined = currentUserId()): Promise<Playlist[]> {
  if (!userId) return [];
  return logged("Failed to get all cached metas:", [], async () => {
    const all = await withProviderDb((db) => requestResult<Playlist[]>(db.transaction(STORE_META).objectStore(STORE_META).getAll()));
    return all.filter((playlist) => playlist.user_id === userId);
  });
}

export async function writeCachedEpg(playlistId: string, programs: Programme[]): Promise<void> {
  await logged(`Failed to cache EPG for ${playlistId}:`, undefined, () => withProviderDb((db) => putGuide(db, playlistId, programs)));
}

export async function readCachedEpg(playlistId: string): Promise<Programme[] | null> {
  return logged(`Failed to get cached EPG for ${playlistId}:`, null, () => withProviderDb((db) => getGuide(db, playlistId)));
}

/** Empties every store, one after the other; a failure leaves the later stores as they were. */
export async function clearProviderCache(): Promise<void> {
  await logged("Failed to clear cache:", undefined, () =>
    withProviderDb(async (db) => {
      for (const store of STORE_NAMES) {
        const transaction = db.transaction(store, "readwrite");
        transaction.objectStore(store).clear();
        await transactionDone(transaction);
      }
    }),
  );
}
