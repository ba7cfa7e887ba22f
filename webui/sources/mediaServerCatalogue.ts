// The catalogue of an Emby or Jellyfin server. The two servers share their item model, so one
// reader serves both, told apart by a dialect: the provider name, the request forms that differ,
// the fallback categories and the extra HLS parameters.
import { asText } from "./cachedForms.ts";
import { failureText, fetchMediaServerJson, isUnauthorised, withQuery, type QueryValue } from "./mediaServerRequest.ts";
import type {
  CatalogueSection,
  EpisodeRecord,
  FetchProgressCallback,
  FetchStep,
  ItemId,
  LiveStreamRecord,
  ProviderCategory,
  ProviderSource,
  SeasonRecord,
  SeriesInfo,
  SeriesRecord,
  VodStreamRecord,
} from "./providerAdapter.ts";

export const MEDIA_SERVER_TIMEOUT_MS = 8_000;
export const DEVICE_ID = "orvane-tv";
const PAGE_SIZE = 200;

export type LibraryKind = "movie" | "series";

export interface ItemsRequest {
  path: string;
  params: Record<string, QueryValue>;
}

export interface MediaServerDialect {
  provider: string;
  /** The request headers, without a token for the sign-in. */
  headers(token?: string, userId?: string): Record<string, string>;
  fallbackCategory: Record<LibraryKind, { id: string; name: string }>;
  /** Parameters that the HLS URLs carry after the device id. */
  hlsParams: Record<string, string>;
  /** Path and parameters of a user's items of one type, of one library or of all. */
  itemsRequest(userId: string, itemType: string, parentId?: ItemId): ItemsRequest;
  /** Path and parameters of the number of items of one type in a library. */
  countRequest(userId: string, itemType: string, parentId: ItemId): ItemsRequest;
  /** Live TV that the server refuses in this way is an empty section. */
  isLiveRefused(error: unknown): boolean;
  /** Writes the library log lines of the Jellyfin client. */
  logsLibraries?: boolean;
}

/** Where and as whom a source's requests go. */
export interface MediaServerContext {
  dialect: MediaServerDialect;
  base: string;
  token: string;
  userId: string;
}

export interface MediaItem {
  Id: string;
  Name?: string;
  Overview?: string;
  Genres?: string[];
  PremiereDate?: string;
  ProductionYear?: number;
  CommunityRating?: number;
  OfficialRating?: string;
  RunTimeTicks?: number;
  BackdropImageTags?: string[];
  ParentId?: string;
  ParentName?: string;
  IndexNumber?: number;
  ParentIndexNumber?: number;
  ChannelNumber?: string;
  Number?: string;
  CollectionType?: string;
  [field: string]: unknown;
}

interface ItemList {
  Items?: MediaItem[];
  TotalRecordCount?: number;
}

/** The server base as typed: trimmed, no trailing "/", and `scheme` in front when it names none. */
export function mediaServerBaseUrl(url: string, scheme: "http://" | "https://"): string {
  const base = url.trim().replace(/\/+$/, "");
  if (base === "" || /^https?:\/\//i.test(base)) return base;
  return scheme + base;
}

const enc = encodeURIComponent;

/** Leaves out the fields that have no value. */
function compact<T>(fields: Record<string, unknown>): T {
  const kept: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(fields)) if (value !== undefined) kept[key] = value;
  return kept as T;
}

export function getJson<T>(ctx: MediaServerContext, path: string, init?: { method?: string; body?: string }): Promise<T> {
  return fetchMediaServerJson<T>({
    baseUrl: ctx.base,
    path,
    headers: ctx.dialect.headers(ctx.token, ctx.userId),
    init,
    timeoutMs: MEDIA_SERVER_TIMEOUT_MS,
    provider: ctx.dialect.provider,
  });
}

export const primaryImageUrl = (ctx: MediaServerContext, id: ItemId) =>
  `${ctx.base}/Items/${enc(id)}/Images/Primary?api_key=${enc(ctx.token)}`;

const backdropUrl = (ctx: MediaServerContext, id: ItemId) =>
  `${ctx.base}/Items/${enc(id)}/Images/Backdrop/0?api_key=${enc(ctx.token)}`;

/** The HLS URL of an item: "master" on demand, "live" for a channel. */
export function hlsUrl(ctx: MediaServerContext, id: ItemId, form: "master" | "live"): string {
  let url = `${ctx.base}/Videos/${enc(id)}/${form}.m3u8?api_key=${enc(ctx.token)}&mediaSourceId=${enc(id)}&deviceId=${DEVICE_ID}`;
  for (const [key, value] of Object.entries(ctx.dialect.hlsParams)) url += `&${key}=${value}`;
  return url;
}

const runTime = (ticks: number | undefined) => (ticks ? `${Math.round(ticks / 600_000_000)}m` : undefined);

const releaseDate = (item: MediaItem) => item.PremiereDate ?? (item.ProductionYear ? String(item.ProductionYear) : undefined);

const rating = (item: MediaItem) => ("CommunityRating" in item ? asText(item.CommunityRating) : item.OfficialRating);

function sharedFields(ctx: MediaServerContext, item: MediaItem): Record<string, unknown> {
  const image = primaryImageUrl(ctx, item.Id);
  return {
    stream_icon: image,
    cover: image,
    backdrop_path: item.BackdropImageTags?.length ? [backdropUrl(ctx, item.Id)] : undefined,
    plot: item.Overview,
    genre: item.Genres?.length ? item.Genres.join(", ") : undefined,
    releaseDate: releaseDate(item),
    rating: rating(item),
    episode_run_time: runTime(item.RunTimeTicks),
  };
}

export function filmRecord(ctx: MediaServerContext, item: MediaItem, categoryId: ItemId): VodStreamRecord {
  const { stream_icon, cover, backdrop_path, plot, genre, releaseDate, rating, episode_run_time } = sharedFields(ctx, item);
  return compact({
    stream_id: item.Id,
    name: item.Name,
    category_id: categoryId,
    stream_type: "movie",
    stream_icon, cover, backdrop_path, plot, genre, releaseDate, rating, episode_run_time,
    container_extension: "m3u8",
    url: hlsUrl(ctx, item.Id, "master"),
  });
}

export function seriesRecord(ctx: MediaServerContext, item: MediaItem, categoryId: ItemId): SeriesRecord {
  return compact({
    series_id: item.Id,
    name: item.Name,
    category_id: categoryId,
    stream_type: "series",
    ...sharedFields(ctx, item),
  });
}

function liveRecord(ctx: MediaServerContext, item: MediaItem): LiveStreamRecord {
  return compact({
    stream_id: item.Id,
    name: item.Name,
    category_id: "live-tv",
    stream_type: "live",
    stream_icon: primaryImageUrl(ctx, item.Id),
    epg_channel_id: item.ChannelNumber ?? item.Number ?? item.Id,
    container_extension: "m3u8",
    url: hlsUrl(ctx, item.Id, "live"),
  });
}

function episodeRecord(ctx: MediaServerContext, item: MediaItem): EpisodeRecord {
  return compact({
    id: item.Id,
    episode_num: item.IndexNumber,
    title: item.Name,
    container_extension: "m3u8",
    info: compact({
      movie_image: primaryImageUrl(ctx, item.Id),
      plot: item.Overview,
      duration: runTime(item.RunTimeTicks),
      releasedate: releaseDate(item),
      rating: rating(item),
    }),
    direct_source: hlsUrl(ctx, item.Id, "master"),
  });
}

/** Groups in order of first appearance (an object would put number-like keys first, in number order). */
export function groupBy<T>(list: T[], keyOf: (item: T) => string): Map<string, T[]> {
  const groups = new Map<string, T[]>();
  for (const item of list) {
    const key = keyOf(item);
    const group = groups.get(key);
    if (group) group.push(item);
    else groups.set(key, [item]);
  }
  return groups;
}

const recordOf = (kind: LibraryKind) => (kind === "movie" ? filmRecord : seriesRecord);

/** Every item of a listing, 200 at a time. */
async function readPaged(ctx: MediaServerContext, path: string, params: Record<string, QueryValue>): Promise<MediaItem[]> {
  const items: MediaItem[] = [];
  for (let start = 0; ; start += PAGE_SIZE) {
    const page = await getJson<ItemList>(ctx, withQuery(path, { ...params, StartIndex: start, Limit: PAGE_SIZE }));
    const got = page?.Items ?? [];
    items.push(...got);
    if (got.length < PAGE_SIZE) return items;
    if (typeof page.TotalRecordCount === "number" && items.length >= page.TotalRecordCount) return items;
  }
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

export async function mediaLiveSection(ctx: MediaServerContext): Promise<CatalogueSection<LiveStreamRecord>> {
  let channels: MediaItem[];
  try {
    channels = await readPaged(ctx, "/LiveTv/Channels", { UserId: ctx.userId, Type: "TV" });
  } catch (error) {
    // A server without live TV, or without the right to it.
    if (ctx.dialect.isLiveRefused(error)) return { categories: [], streams: [] };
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

/** The full fetch in the dialect's order of sections, with progress. */
export async function mediaFetchAll(
  ctx: MediaServerContext,
  order: readonly ("live" | "vod" | "series")[],
  onProgress?: FetchProgressCallback,
) {
  const data = {} as { live: CatalogueSection<LiveStreamRecord>; vod: CatalogueSection<VodStreamRecord>; series: CatalogueSection<SeriesRecord> };
  for (const type of order) {
    onProgress?.({ step: type, progress: 0 });
    if (type === "live") data.live = await mediaLiveSection(ctx);
    else if (type === "vod") data.vod = (await mediaSection(ctx, "movie")) as CatalogueSection<VodStreamRecord>;
    else data.series = (await mediaSection(ctx, "series")) as CatalogueSection<SeriesRecord>;
    onProgress?.({ step: type, progress: 1 });
  }
  onProgress?.({ step: "done", progress: 1 });
  return data;
}

/** One section by type: "live", "vod", and series for any other type. */
export async function mediaFetchOne(ctx: MediaServerContext, type: string, onProgress?: FetchProgressCallback): Promise<CatalogueSection> {
  onProgress?.({ step: type as FetchStep, progress: 0 });
  const section =
    type === "live" ? await mediaLiveSection(ctx) : await mediaSection(ctx, type === "vod" ? "movie" : "series");
  onProgress?.({ step: type as FetchStep, progress: 1 });
  return section;
}

// The device profile of the playback-info request: what the web view plays directly, and HLS
// with H.264 and AAC for everything else.
export const DEVICE_PROFILE = {
  DirectPlayProfiles: [
    { Type: "Video", Container: "mp4,mkv,mov,avi,ts,m2ts,webm", VideoCodec: "h264,hevc,h265,vp9,av1", AudioCodec: "aac,mp3,ac3,eac3,flac,vorbis,opus" },
    { Type: "Audio" },
  ],
  TranscodingProfiles: [{ Type: "Video", Container: "ts", Protocol: "hls", VideoCodec: "h264", AudioCodec: "aac" }],
  SubtitleProfiles: [],
  ResponseProfiles: [],
  CodecProfiles: [],
  ContainerProfiles: [],
};

export interface MediaSourceInfo {
  Id?: string;
  DirectStreamUrl?: string;
  TranscodingUrl?: string;
  SupportsDirectPlay?: boolean;
  SupportsDirectStream?: boolean;
}

export interface PlaybackInfo {
  MediaSources?: MediaSourceInfo[];
  PlaySessionId?: string;
}

/**
 * The item's first media source by the playback-info answer, or undefined where the HLS fallback
 * plays: a server that refuses the request as unauthorised, or one with no media source.
 */
export async function firstMediaSource(
  request: () => Promise<PlaybackInfo>,
): Promise<{ source: MediaSourceInfo; answer: PlaybackInfo } | undefined> {
  let answer: PlaybackInfo;
  try {
    answer = await request();
  } catch (error) {
    if (failureText(error).includes("HTTP 401")) return undefined;
    throw error;
  }
  const source = answer?.MediaSources?.[0];
  return source ? { source, answer } : undefined;
}

/** Signs in once per source for the life of the page; concurrent operations share one sign-in. */
export class SessionCache<S> {
  private readonly sessions = new Map<string, Promise<S>>();

  constructor(private readonly signIn: (source: ProviderSource) => Promise<S>) {}

  private key(source: ProviderSource): string {
    return `${source.url ?? ""}\u0000${source.username ?? ""}\u0000${source.password ?? ""}`;
  }

  /** Starts a sign-in and caches it at once; a failed one removes its own entry. */
  private start(source: ProviderSource): Promise<S> {
    const key = this.key(source);
    const pending = this.signIn(source);
    this.sessions.set(key, pending);
    pending.catch(() => {
      if (this.sessions.get(key) === pending) this.sessions.delete(key);
    });
    return pending;
  }

  /** A sign-in of its own, replacing the cached one. */
  fresh(source: ProviderSource): Promise<S> {
    this.sessions.delete(this.key(source));
    return this.start(source);
  }

  /** Runs the operation with the source's session; an unauthorised failure signs in anew once. */
  async run<T>(source: ProviderSource, operation: (session: S) => Promise<T>): Promise<T> {
    const session = await (this.sessions.get(this.key(source)) ?? this.start(source));
    try {
      return await operation(session);
    } catch (error) {
      if (!isUnauthorised(error)) throw error;
      return operation(await this.fresh(source));
    }
  }
}
