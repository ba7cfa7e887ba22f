// The catalogue of an Emby or Jellyfin server: libraries, paged item lists, live TV, details and
// seasons, read the same way from both through their dialect.
import { httpStatusOf, inProviderWords, isUnauthorised, withQuery, type QueryValue } from "./mediaServerRequest.ts";
import { itemsRead, readSectionOrFailure, requireOneSectionRead } from "./sectionFailure.ts";
import {
  episodeRecord,
  filmRecord,
  getJson,
  liveRecord,
  primaryImageUrl,
  seriesRecord,
  type LibraryKind,
  type MediaItem,
  type MediaServerContext,
} from "./mediaServerRecords.ts";
import type {
  CatalogueSection,
  EpisodeRecord,
  FetchProgressCallback,
  FetchStep,
  ItemId,
  LiveStreamRecord,
  ProviderAdapter,
  ProviderCategory,
  ProviderSource,
  SeasonRecord,
  SeriesInfo,
  SeriesRecord,
  VodStreamRecord,
} from "./providerAdapter.ts";
import { groupBy } from "./recordFields.ts";

const PAGE_SIZE = 200;
const enc = encodeURIComponent;

interface ItemList {
  Items?: MediaItem[];
  TotalRecordCount?: number;
}

const recordOf = (kind: LibraryKind) => (kind === "movie" ? filmRecord : seriesRecord);

// 200,000 items: past any real library, short of a server that never ends its listing.
const PAGE_CAP = 1_000;

const pageKey = (items: MediaItem[]) => JSON.stringify(items.map((item) => item.Id ?? null));

/**
 * Every item of a listing, 200 at a time. A server that ignores `StartIndex` and gives no total
 * answers the same page for ever: the listing ends when a page repeats the one before.
 */
async function readPaged(ctx: MediaServerContext, path: string, params: Record<string, QueryValue>): Promise<MediaItem[]> {
  const items: MediaItem[] = [];
  let previous = "";
  for (let page = 0; page < PAGE_CAP; page++) {
    const answer = await getJson<ItemList>(ctx, withQuery(path, { ...params, StartIndex: page * PAGE_SIZE, Limit: PAGE_SIZE }));
    const got = answer?.Items ?? [];
    const key = pageKey(got);
    if (key === previous) return items;
    previous = key;
    items.push(...got);
    if (got.length < PAGE_SIZE) return items;
    if (typeof answer.TotalRecordCount === "number" && items.length >= answer.TotalRecordCount) return items;
  }
  return items;
}

const COLLECTION: Record<LibraryKind, string> = { movie: "movies", series: "tvshows" };
const ITEM_TYPE: Record<LibraryKind, string> = { movie: "Movie", series: "Series" };

/** The user's views of one collection type. */
export async function mediaLibraries(ctx: MediaServerContext, collectionType: string): Promise<MediaItem[]> {
  const log = ctx.dialect.logsLibraries;
  if (log) console.log(`[jellyfin] getLibraries: fetching Views for userId=${ctx.userId}`);
  const views = (await getJson<ItemList>(ctx, `/Users/${enc(ctx.userId)}/Views`))?.Items ?? [];
  if (log) console.log(`[jellyfin] getLibraries: got ${views.length} views, filtering for ${collectionType}`);
  return views.filter((view) => view.CollectionType === collectionType);
}

function libraryItems(ctx: MediaServerContext, kind: LibraryKind, parentId?: ItemId): Promise<MediaItem[]> {
  const { path, params } = ctx.dialect.itemsRequest(ctx.userId, ITEM_TYPE[kind], parentId);
  return readPaged(ctx, path, params);
}

async function libraries(ctx: MediaServerContext, kind: LibraryKind): Promise<MediaItem[]> {
  const logFilms = ctx.dialect.logsLibraries && kind === "movie";
  if (logFilms) console.log("[jellyfin] jellyfinGetVodData: fetching libraries");
  const found = await mediaLibraries(ctx, COLLECTION[kind]);
  if (logFilms) console.log(`[jellyfin] jellyfinGetVodData: got ${found.length} libraries:`, found.map((l) => l.Name));
  return found;
}

/** The films or series section: library by library, or all items grouped by parent without libraries. */
export async function mediaSection(ctx: MediaServerContext, kind: LibraryKind): Promise<CatalogueSection> {
  const toRecord = recordOf(kind);
  const found = await libraries(ctx, kind);
  if (found.length === 0) {
    const fallback = ctx.dialect.fallbackCategory[kind];
    const groups = new Map<string, ProviderCategory>();
    const streams = (await libraryItems(ctx, kind)).map((item) => {
      const id = item.ParentId ?? fallback.id;
      const group = groups.get(id) ?? { category_id: id, category_count: 0 };
      group.category_name = item.ParentName ?? fallback.name;
      group.category_count = (group.category_count ?? 0) + 1;
      groups.set(id, group);
      return toRecord(ctx, item, id);
    });
    const categories = [...groups.values()].map(({ category_id, category_name, category_count }) => ({
      category_id,
      category_name,
      category_count,
    }));
    return { categories, streams };
  }
  const section: CatalogueSection = { categories: [], streams: [] };
  for (const library of found) {
    const items = await libraryItems(ctx, kind, library.Id);
    section.categories.push({ category_id: library.Id, category_name: library.Name, category_count: items.length });
    section.streams.push(...items.map((item) => toRecord(ctx, item, library.Id)));
  }
  return section;
}

export async function mediaCategories(ctx: MediaServerContext, kind: LibraryKind): Promise<ProviderCategory[]> {
  const found = await libraries(ctx, kind);
  if (found.length === 0) {
    const fallback = ctx.dialect.fallbackCategory[kind];
    return [{ category_id: fallback.id, category_name: fallback.name }];
  }
  return Promise.all(
    found.map(async (library) => {
      const { path, params } = ctx.dialect.countRequest(ctx.userId, ITEM_TYPE[kind], library.Id);
      const count = await getJson<ItemList>(ctx, withQuery(path, params));
      return { category_id: library.Id, category_name: library.Name, category_count: count?.TotalRecordCount ?? 0 };
    }),
  );
}

/** One library's section; an unknown library id answers the whole section. */
export async function mediaCategory(ctx: MediaServerContext, kind: LibraryKind, libraryId: ItemId): Promise<CatalogueSection> {
  const library = (await libraries(ctx, kind)).find((l) => String(l.Id) === String(libraryId));
  if (!library) return mediaSection(ctx, kind);
  const toRecord = recordOf(kind);
  const items = await libraryItems(ctx, kind, library.Id);
  return {
    categories: [{ category_id: library.Id, category_name: library.Name, category_count: items.length }],
    streams: items.map((item) => toRecord(ctx, item, library.Id)),
  };
}

function liveRefusal(provider: string, error: unknown): string {
  const status = httpStatusOf(error);
  return `${provider} refused its live TV channels${status === undefined ? "" : ` (HTTP ${status})`}`;
}

export async function mediaLiveSection(ctx: MediaServerContext): Promise<CatalogueSection<LiveStreamRecord>> {
  let channels: MediaItem[];
  try {
    channels = await readPaged(ctx, "/LiveTv/Channels", { UserId: ctx.userId, Type: "TV" });
  } catch (error) {
    // A server without live TV, or without the right to it.
    if (ctx.dialect.isLiveRefused(error)) return { categories: [], streams: [], refusal: liveRefusal(ctx.dialect.provider, error) };
    throw error;
  }
  const categories = channels.length ? [{ category_id: "live-tv", category_name: "Live TV", category_count: channels.length }] : [];
  return { categories, streams: channels.map((item) => liveRecord(ctx, item)) };
}

const readItem = (ctx: MediaServerContext, id: ItemId) => getJson<MediaItem>(ctx, `/Users/${enc(ctx.userId)}/Items/${enc(id)}`);

const itemCategory = (item: MediaItem, fallbackId: string) => item.ParentId ?? fallbackId;

export async function mediaMovieDetails(ctx: MediaServerContext, id: ItemId): Promise<VodStreamRecord> {
  const item = await readItem(ctx, id);
  return filmRecord(ctx, item, itemCategory(item, ctx.dialect.fallbackCategory.movie.id));
}

export async function mediaSeriesInfo(ctx: MediaServerContext, id: ItemId): Promise<SeriesInfo> {
  const [item, episodes] = await Promise.all([
    readItem(ctx, id),
    readPaged(ctx, `/Shows/${enc(id)}/Episodes`, { UserId: ctx.userId }),
  ]);
  const groups = groupBy(episodes, (episode) => String(episode.ParentIndexNumber ?? 0));
  const cover = primaryImageUrl(ctx, id);
  const seasons: SeasonRecord[] = [...groups].map(([key, list]) => ({
    season_number: key,
    name: key === "0" ? "Specials" : `Season ${key}`,
    episode_count: list.length,
    cover,
  }));
  const grouped: Record<string, EpisodeRecord[]> = {};
  for (const [key, list] of groups) grouped[key] = list.map((episode) => episodeRecord(ctx, episode));
  return { seasons, info: seriesRecord(ctx, item, itemCategory(item, ctx.dialect.fallbackCategory.series.id)), episodes: grouped };
}

/** One section by type: "live", "vod", and series for any other type; status failures in the server's name. */
async function readMediaSection(ctx: MediaServerContext, type: string): Promise<CatalogueSection> {
  try {
    return type === "live" ? await mediaLiveSection(ctx) : await mediaSection(ctx, type === "vod" ? "movie" : "series");
  } catch (error) {
    throw inProviderWords(ctx.dialect.provider, error);
  }
}

/**
 * The full fetch in the dialect's order of sections, with progress. A section that fails is
 * answered as failed and the others are still read; an unauthorised one ends the fetch, so that
 * the session is renewed.
 */
export async function mediaFetchAll(
  ctx: MediaServerContext,
  order: readonly ("live" | "vod" | "series")[],
  onProgress?: FetchProgressCallback,
) {
  const data = {} as { live: CatalogueSection<LiveStreamRecord>; vod: CatalogueSection<VodStreamRecord>; series: CatalogueSection<SeriesRecord> };
  for (const type of order) {
    onProgress?.({ step: type, progress: 0 });
    const section = await readSectionOrFailure(() => readMediaSection(ctx, type), isUnauthorised);
    data[type] = section as CatalogueSection<never>;
    onProgress?.({ step: type, progress: 1, count: itemsRead(section) });
  }
  requireOneSectionRead(order.map((type) => data[type]));
  onProgress?.({ step: "done", progress: 1 });
  return data;
}

/** One section by type: "live", "vod", and series for any other type. */
export async function mediaFetchOne(ctx: MediaServerContext, type: string, onProgress?: FetchProgressCallback): Promise<CatalogueSection> {
  onProgress?.({ step: type as FetchStep, progress: 0 });
  const section = await readMediaSection(ctx, type);
  onProgress?.({ step: type as FetchStep, progress: 1, count: section.streams.length });
  return section;
}

type SessionRunner = <T>(source: ProviderSource, operation: (ctx: MediaServerContext) => Promise<T>) => Promise<T>;

/** The catalogue operations of an Emby-style adapter, each run inside the kind's own session. */
export function mediaServerCatalogueOperations(
  withSession: SessionRunner,
  fetchAllOrder: readonly ("live" | "vod" | "series")[],
): Pick<ProviderAdapter, "fetchAll" | "fetchOne" | "fetchCategories" | "fetchCategory" | "getMovieDetails" | "getSeriesInfo"> {
  return {
    fetchAll: (source, onProgress) =>
      withSession(source, async (ctx) => ({
        data: await mediaFetchAll(ctx, fetchAllOrder, onProgress),
        types: ["live", "vod", "series"],
      })),
    fetchOne: (source, type, onProgress) => withSession(source, (ctx) => mediaFetchOne(ctx, type, onProgress)),
    fetchCategories: (source, type) =>
      withSession(source, async (ctx) => {
        if (type === "vod") return mediaCategories(ctx, "movie");
        if (type === "series") return mediaCategories(ctx, "series");
        return [];
      }),
    fetchCategory: (source, type, id) =>
      withSession(source, (ctx) => {
        if (type === "vod") return mediaCategory(ctx, "movie", id);
        if (type === "series") return mediaCategory(ctx, "series", id);
        return readMediaSection(ctx, "live");
      }),
    getMovieDetails: (source, id) => withSession(source, (ctx) => mediaMovieDetails(ctx, id)),
    getSeriesInfo: (source, id) => withSession(source, (ctx) => mediaSeriesInfo(ctx, id)),
  };
}
