// The item model that Emby and Jellyfin share, and the records and URLs made from it. The two
// servers are told apart by a dialect: the provider name, the request forms that differ, the
// fallback categories and the extra HLS parameters.
import { asText } from "./cachedForms.ts";
import { fetchMediaServerJson, type QueryValue } from "./mediaServerRequest.ts";
import type { EpisodeRecord, ItemId, LiveStreamRecord, SeriesRecord, VodStreamRecord } from "./providerAdapter.ts";
import { compact } from "./recordFields.ts";

export const MEDIA_SERVER_TIMEOUT_MS = 8_000;
export const DEVICE_ID = "orvane-tv";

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
  /** Live TV that the server refuses in this way is an empty section, marked as refused. */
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

/** The server base as typed: trimmed, no trailing "/", and `scheme` in front when it names none. */
export function mediaServerBaseUrl(url: string, scheme: "http://" | "https://"): string {
  const base = url.trim().replace(/\/+$/, "");
  if (base === "" || /^https?:\/\//i.test(base)) return base;
  return scheme + base;
}

const enc = encodeURIComponent;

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

export function liveRecord(ctx: MediaServerContext, item: MediaItem): LiveStreamRecord {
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

export function episodeRecord(ctx: MediaServerContext, item: MediaItem): EpisodeRecord {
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
