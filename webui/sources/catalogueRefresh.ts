// Refreshing a playlist's catalogue from its source into the cache: all types after the playlist
// form saves a source, one type when a page needs it, one category when a category turns out empty.
import { remapChannelHistoryIds } from "./remapChannelHistoryIds.ts";
import { backendClient } from "./backendClient.ts";
import { announceCatalogueChange } from "./catalogueChanges.ts";
import { currentUserId } from "./currentUserId.ts";
import { failureText } from "./mediaServerRequest.ts";
import {
  getCategories,
  readCachedMeta,
  readCachedVersion,
  writeCachedCategories,
  writeCachedFile,
  writeCachedMeta,
} from "./catalogueCache.ts";
import { normalizeCatalogue, type NormalizedCatalogue } from "./catalogueNormalize.ts";
import { buildPlaylist, isEnabledHere, readPlaylistRecord, type PlaylistRecord } from "./playlists.ts";
import { trimCategory } from "./cachedForms.ts";
import type {
  CatalogueSection,
  CatalogueType,
  FetchProgressCallback,
  ItemId,
  ProviderAdapter,
  ProviderCategory,
} from "./providerAdapter.ts";
import { getProviderAdapter } from "./providerRegistry.ts";
import { singleFlight } from "./singleFlight.ts";
import {
  getCategoryCounts,
  getStreamCount,
  visitCachedStreams,
  writeCategoryStreamIndex,
  writeStreamIndex,
} from "./streamIndex.ts";
import type { CatalogueItem } from "./providerDb.ts";
import { xtreamGetLiveCategories } from "./xtreamClient.ts";

export interface RefreshResult {
  changed: boolean;
  types: CatalogueType[];
}

const skipped = (): RefreshResult => ({ changed: false, types: [] });

const log = (playlistId: string, message: string) => console.log(`[provider-data] ${playlistId}: ${message}`);

const hasCredentials = (record: PlaylistRecord) => Boolean(record.username && record.password);

function adapterOf(record: PlaylistRecord): ProviderAdapter {
  const adapter = getProviderAdapter(record.type);
  if (!adapter) throw new Error(`No provider for playlist type ${record.type}`);
  return adapter;
}

const COUNT_FIELD = { live: "live_count", vod: "vod_count", series: "series_count" } as const;

/**
 * A provider that answers items but no categories has failed to list them, not removed them: the
 * cached categories are kept so the items stay reachable.
 */
async function categoriesToStore(playlistId: string, type: CatalogueType, section: NormalizedCatalogue): Promise<CatalogueItem[]> {
  if (section.categories.length > 0 || section.streams.length === 0) return section.categories as CatalogueItem[];
  const cached = await getCategories(playlistId, type);
  if (cached.length === 0) return section.categories as CatalogueItem[];
  log(
    playlistId,
    `${type}: provider returned 0 categories with ${section.streams.length} streams; preserving ${cached.length} cached categories`,
  );
  return cached;
}

const ITEM_NOUNS = { live: "channels", vod: "films", series: "series" } as const;

/**
 * An empty answer where the cache holds items is more often a provider's hiccup (a connection
 * limit, a maintenance window, rights taken away for a while) than an emptied catalogue: the
 * cached section stays, and the text answered says so, in the provider's words where it refused
 * the section. Null when the answer may be stored.
 */
async function keptOverEmptyAnswer(
  playlistId: string,
  type: CatalogueType,
  section: CatalogueSection,
  categoryId?: ItemId,
): Promise<string | null> {
  if (section.streams.length > 0) return null;
  const cached =
    categoryId === undefined
      ? ((await getStreamCount(playlistId, type)) ?? 0)
      : ((await getCategoryCounts(playlistId, type))[String(categoryId)] ?? 0);
  return keptText(playlistId, `${type} items`, ITEM_NOUNS[type], cached, section.refusal);
}

function keptText(playlistId: string, what: string, noun: string, cached: number, refusal?: string): string | null {
  if (cached === 0) return null;
  log(playlistId, `${refusal ?? `provider returned no ${what}`}; keeping ${cached} cached`);
  return `${refusal ?? `The provider answered no ${noun}`}; the cached ones (${cached}) are kept.`;
}

const SECTION_NAMES = { live: "Channels", vod: "Films", series: "Series" } as const;

const endingInStop = (text: string) => (/[.!?]$/.test(text) ? text : `${text}.`);

/** Which section a full refresh could not read and why; its cached items stay. */
async function failedSectionText(playlistId: string, type: CatalogueType, failure: unknown): Promise<string> {
  const cached = (await getStreamCount(playlistId, type)) ?? 0;
  const reason = endingInStop(failureText(failure));
  log(playlistId, `${type}: ${reason} Keeping ${cached} cached`);
  const text = `${SECTION_NAMES[type]} were not refreshed: ${reason}`;
  return cached > 0 ? `${text} The cached ones (${cached}) are kept.` : text;
}

/** All types of the source, after the playlist form saved it. */
export async function syncPlaylistCatalogue(
  playlistId: string,
  onProgress?: FetchProgressCallback,
): Promise<RefreshResult> {
  log(playlistId, "Fetching playlist credentials...");
  const record = await readPlaylistRecord(playlistId);
  if (!isEnabledHere(playlistId)) {
    log(playlistId, "Skipping — disabled on this device");
    return skipped();
  }
  if (record.type === "xstream" && !hasCredentials(record)) {
    log(playlistId, "Skipping — no username/password stored");
    return skipped();
  }
  log(playlistId, "Fetching from provider...");
  const meta = await readCachedMeta(playlistId);
  const result = await adapterOf(record).fetchAll(
    buildPlaylist(record, meta),
    onProgress,
  );

  const counts = { live_count: meta?.live_count ?? null, vod_count: meta?.vod_count ?? null, series_count: meta?.series_count ?? null };
  let versions = "";
  const changed: CatalogueType[] = [];
  const kept: string[] = [];
  for (const type of result.types) {
    const section = result.data[type];
    if (section.failure !== undefined) {
      kept.push(await failedSectionText(playlistId, type, section.failure));
      continue;
    }
    const normalized = await normalizeCatalogue(type, section.categories, section.streams);
    const keptText = await keptOverEmptyAnswer(playlistId, type, { ...section, streams: normalized.streams });
    if (keptText) {
      kept.push(keptText);
      continue;
    }
    versions += normalized.version;
    counts[COUNT_FIELD[type]] = normalized.streams.length;
    const categories = await categoriesToStore(playlistId, type, normalized);
    const streams = normalized.streams as CatalogueItem[];

    if ((await readCachedVersion(playlistId, type)) === normalized.version) {
      await writeCachedCategories(playlistId, type, categories);
      await writeStreamIndex(playlistId, type, streams);
      log(playlistId, `${type}: version unchanged, using cache`);
      continue;
    }
    if (type === "live" && record.type === "m3u") {
      await migrateM3uIds(playlistId, streams);
    }
    await writeCachedFile(playlistId, type, {
      version: normalized.version,
      fetched_at: new Date().toISOString(),
      categories,
      // Live channels are many and only ever read by page: they live in the stream index alone.
      streams: type === "live" ? [] : streams,
    });
    await writeStreamIndex(playlistId, type, streams);
    changed.push(type);
    log(playlistId, `${type}: cached ${streams.length} streams, ${categories.length} categories`);
  }

  await writeCachedMeta(playlistId, {
    ...buildPlaylist(record, meta),
    last_fetched_at: new Date().toISOString(),
    local_version: versions || null,
    ...counts,
  });
  announceCatalogueChange(playlistId, "catalogue");
  if (kept.length > 0) throw new Error(kept.join(" "));
  return { changed: changed.length > 0, types: changed };
}

/** The live channels of the source. */
export async function loadAndCacheLiveData(playlistId: string): Promise<RefreshResult> {
  log(playlistId, "Fetching playlist credentials for live data...");
  const record = await readPlaylistRecord(playlistId);
  if (record.type === "xstream" && !hasCredentials(record)) {
    log(playlistId, "Skipping live data — no username/password stored");
    return skipped();
  }
  const meta = await readCachedMeta(playlistId);
  const adapter = adapterOf(record);
  const source = buildPlaylist(record, meta);
  if (!adapter.capabilities.live) {
    // A kind without live TV still tells whether the source answers.
    await adapter.validate(source);
    return skipped();
  }
  const section = await adapter.fetchOne(source, "live");
  const normalized = await normalizeCatalogue("live", section.categories, section.streams);
  const categories = await categoriesToStore(playlistId, "live", normalized);
  const streams = normalized.streams as CatalogueItem[];
  const keptText = await keptOverEmptyAnswer(playlistId, "live", { ...section, streams });
  if (keptText) throw new Error(keptText);
  const changed = (await readCachedVersion(playlistId, "live")) !== normalized.version;
  if (record.type === "m3u") await migrateM3uIds(playlistId, streams);
  await writeCachedFile(playlistId, "live", {
    version: normalized.version,
    fetched_at: new Date().toISOString(),
    categories,
    streams: [],
  });
  await writeStreamIndex(playlistId, "live", streams);
  await writeCachedMeta(playlistId, {
    ...source,
    last_fetched_at: new Date().toISOString(),
    live_count: streams.length,
    local_version: meta?.local_version || normalized.version,
  });
  log(playlistId, `live: cached ${streams.length} streams, ${categories.length} categories`);
  announceCatalogueChange(playlistId, "catalogue");
  return { changed, types: changed ? ["live"] : [] };
}

const runningRefreshes = new Map<string, Promise<RefreshResult>>();

const ON_DEMAND_TEXTS = {
  vod: { data: "VOD data", section: "VOD section" },
  series: { data: "series data", section: "series section" },
} as const;

async function loadAndCacheOnDemand(playlistId: string, type: "vod" | "series"): Promise<RefreshResult> {
  const texts = ON_DEMAND_TEXTS[type];
  log(playlistId, `Fetching playlist credentials for ${texts.data}...`);
  const record = await readPlaylistRecord(playlistId);
  if (record.type !== "m3u" && !hasCredentials(record)) {
    log(playlistId, `Skipping ${texts.data} — missing credentials`);
    return skipped();
  }
  if (record.type === "m3u") {
    log(playlistId, `Skipping ${texts.data} — M3U has no ${texts.section}`);
    return skipped();
  }
  const meta = await readCachedMeta(playlistId);
  const source = buildPlaylist(record, meta);
  const section = await adapterOf(record).fetchOne(source, type);
  const normalized = await normalizeCatalogue(type, section.categories, section.streams);
  const categories = normalized.categories as CatalogueItem[];
  const streams = normalized.streams as CatalogueItem[];
  const keptText = await keptOverEmptyAnswer(playlistId, type, { ...section, streams });
  if (keptText) throw new Error(keptText);
  const changed = (await readCachedVersion(playlistId, type)) !== normalized.version;
  await writeStreamIndex(playlistId, type, streams);
  await writeCachedCategories(playlistId, type, categories);
  await writeCachedFile(playlistId, type, {
    version: normalized.version,
    fetched_at: new Date().toISOString(),
    categories,
    streams,
  });
  await writeCachedMeta(playlistId, {
    ...source,
    last_fetched_at: new Date().toISOString(),
    [COUNT_FIELD[type]]: streams.length,
  });
  log(playlistId, `${type}: cached ${streams.length} streams, ${categories.length} categories`);
  announceCatalogueChange(playlistId, "catalogue");
  return { changed, types: changed ? [type] : [] };
}

/** The films of the source; a call while one runs for the playlist shares it. */
export function loadAndCacheVodData(playlistId: string): Promise<RefreshResult> {
  return singleFlight(runningRefreshes, `vod:${playlistId}`, () => loadAndCacheOnDemand(playlistId, "vod"));
}

/** The series of the source; a call while one runs for the playlist shares it. */
export function loadAndCacheSeriesData(playlistId: string): Promise<RefreshResult> {
  return singleFlight(runningRefreshes, `series:${playlistId}`, () => loadAndCacheOnDemand(playlistId, "series"));
}

/** The live categories of an Xtream source, fetched when none are cached; else the cached ones. */
export async function refreshLiveCategories(playlistId: string): Promise<CatalogueItem[]> {
  const cached = await getCategories(playlistId, "live");
  const record = await readPlaylistRecord(playlistId);
  if (record.type !== "xstream" || !record.username || !record.password) return cached;
  try {
    const categories = (await xtreamGetLiveCategories(record.url, record.username, record.password)).map(trimCategory);
    if (categories.length === 0) return cached;
    await writeCachedCategories(playlistId, "live", categories as CatalogueItem[]);
    log(playlistId, `live: cached ${categories.length} categories`);
    announceCatalogueChange(playlistId, "catalogue");
    return categories as CatalogueItem[];
  } catch (error) {
    console.warn(`[provider-data] ${playlistId}: failed to fetch live categories`, error);
    return cached;
  }
}

/** The type's categories as the provider answers them, stored untrimmed; [] for kinds without. */
export async function fetchAndCacheCategories(playlistId: string, type: CatalogueType): Promise<ProviderCategory[]> {
  const record = await readPlaylistRecord(playlistId);
  const adapter = adapterOf(record);
  if (!adapter.fetchCategories) return [];
  const categories = await adapter.fetchCategories(buildPlaylist(record, null), type);
  if (categories.length === 0) {
    const kept = keptText(playlistId, `${type} categories`, "categories", (await getCategories(playlistId, type)).length);
    if (kept) throw new Error(kept);
  }
  await writeCachedCategories(playlistId, type, categories as CatalogueItem[]);
  return categories;
}

/** One category's items, fetched and put in the stream index in place of its old entries. */
export async function fetchAndCacheCategory(playlistId: string, type: CatalogueType, categoryId: ItemId): Promise<CatalogueItem[]> {
  const record = await readPlaylistRecord(playlistId);
  const meta = await readCachedMeta(playlistId);
  const adapter = adapterOf(record);
  if (!adapter.fetchCategory) return [];
  const section = await adapter.fetchCategory(buildPlaylist(record, meta), type, categoryId);
  const normalized = await normalizeCatalogue(type, section.categories, section.streams);
  const streams = normalized.streams as CatalogueItem[];
  const kept = await keptOverEmptyAnswer(playlistId, type, { ...section, streams }, categoryId);
  if (kept) throw new Error(kept);
  await writeCategoryStreamIndex(playlistId, type, categoryId, streams);
  return streams;
}

/**
 * Older M3U entries had numeric ids; newer ones are derived from the entry. Favourites and the
 * channel history follow an entry from its old id to its new one, matched by stream URL. The
 * cached channels are read a batch at a time: only the ids that move are kept.
 */
async function migrateM3uIds(playlistId: string, newItems: CatalogueItem[]): Promise<void> {
  const newIdByUrl = new Map<unknown, string>();
  for (const item of newItems) if (item.url) newIdByUrl.set(item.url, String(item.stream_id));
  const idMap: Record<string, string> = {};
  await visitCachedStreams(playlistId, "live", (oldItems) => {
    for (const item of oldItems) {
      const oldId = String(item.stream_id);
      const newId = newIdByUrl.get(item.url);
      if (/^\d+$/.test(oldId) && newId !== undefined) idMap[oldId] = newId;
    }
  });
  remapChannelHistoryIds(playlistId, idMap);

  const userId = currentUserId();
  if (!userId || Object.keys(idMap).length === 0) return;
  try {
    const favorites = backendClient.collection("favorites");
    const records = await favorites.getFullList<{ id: string; stream_id: string }>({
      filter: backendClient.filter("user = {:user} && playlist = {:playlist} && type = {:type}", {
        user: userId,
        playlist: playlistId,
        type: "live",
      }),
    });
    for (const favorite of records) {
      const newId = Object.hasOwn(idMap, favorite.stream_id) ? idMap[favorite.stream_id] : undefined;
      if (newId !== undefined) await favorites.update(favorite.id, { stream_id: newId });
    }
  } catch (error) {
    console.warn(`Failed to migrate M3U references for ${playlistId}`, error);
  }
}
