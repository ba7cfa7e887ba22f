// The catalogue of a Plex media server and the adapter of kind "plex": films and series only.
import { APP_VERSION } from "../native/version.ts";
import { asText } from "./cachedForms.ts";
import { getPlexClientId, plexBaseUrl, plexMediaUrl, plexRequest } from "./plexRequest.ts";
import {
  emptySection,
  type CatalogueSection,
  type EpisodeRecord,
  type FetchProgressCallback,
  type FetchStep,
  type ItemId,
  type LiveStreamRecord,
  type ProviderAdapter,
  type ProviderSource,
  type SeasonRecord,
  type SeriesInfo,
  type SeriesRecord,
  type VodStreamRecord,
} from "./providerAdapter.ts";
import { inProviderWords } from "./mediaServerRequest.ts";
import { compact, groupBy } from "./recordFields.ts";
import { itemsRead, readSectionOrFailure, requireOneSectionRead } from "./sectionFailure.ts";

interface PlexPart {
  key?: string;
  container?: string;
}

export interface PlexItem {
  ratingKey: string;
  title?: string;
  summary?: string;
  thumb?: string;
  art?: string;
  Genre?: { tag?: string }[];
  originallyAvailableAt?: string;
  year?: number;
  rating?: number;
  contentRating?: string;
  duration?: number;
  index?: number;
  parentIndex?: number;
  Media?: { container?: string; Part?: PlexPart[] }[];
  [field: string]: unknown;
}

interface PlexDirectory {
  key: string;
  title?: string;
  type?: string;
}

interface MediaContainer {
  MediaContainer?: {
    machineIdentifier?: string;
    friendlyName?: string;
    title?: string;
    Directory?: PlexDirectory[];
    Metadata?: PlexItem[];
  };
}

interface PlexServer {
  base: string;
  token: string;
}

const enc = encodeURIComponent;

const runTime = (ms: number | undefined) => (ms ? `${Math.round(ms / 60_000)}m` : undefined);
const firstPart = (item: PlexItem) => item.Media?.[0]?.Part?.[0];
const partUrl = (server: PlexServer, item: PlexItem) => plexMediaUrl(server.base, firstPart(item)?.key, server.token);

function itemFields(server: PlexServer, item: PlexItem) {
  const image = plexMediaUrl(server.base, item.thumb, server.token);
  const genres = (item.Genre ?? []).map((genre) => genre.tag).filter(Boolean);
  return {
    stream_icon: image,
    cover: image,
    backdrop_path: item.art ? [plexMediaUrl(server.base, item.art, server.token)] : undefined,
    plot: item.summary,
    genre: genres.length ? genres.join(", ") : undefined,
    releaseDate: item.originallyAvailableAt ?? (item.year ? String(item.year) : undefined),
    rating: "rating" in item ? asText(item.rating) : item.contentRating,
    episode_run_time: runTime(item.duration),
  };
}

const containerOf = (item: PlexItem) => firstPart(item)?.container ?? item.Media?.[0]?.container;

function filmRecord(server: PlexServer, item: PlexItem, categoryId: ItemId): VodStreamRecord {
  return compact({
    stream_id: item.ratingKey,
    name: item.title,
    category_id: categoryId,
    stream_type: "movie",
    ...itemFields(server, item),
    container_extension: containerOf(item),
    url: partUrl(server, item),
  });
}

function seriesRecord(server: PlexServer, item: PlexItem, categoryId: ItemId): SeriesRecord {
  return compact({ series_id: item.ratingKey, name: item.title, category_id: categoryId, stream_type: "series", ...itemFields(server, item) });
}

function episodeRecord(server: PlexServer, item: PlexItem): EpisodeRecord {
  const fields = itemFields(server, item);
  return compact({
    id: item.ratingKey,
    episode_num: item.index,
    title: item.title,
    container_extension: containerOf(item),
    info: compact({
      movie_image: fields.stream_icon,
      plot: item.summary,
      duration: fields.episode_run_time,
      releasedate: item.originallyAvailableAt,
      rating: fields.rating,
    }),
    direct_source: partUrl(server, item),
  });
}

const metadata = async (server: PlexServer, path: string) =>
  (await plexRequest<MediaContainer>(server.base, path, server.token))?.MediaContainer?.Metadata ?? [];

export async function plexServerIdentity(base: string, token: string): Promise<{ machine_identifier?: string; server_name?: string }> {
  const container = (await plexRequest<MediaContainer>(base, "/", token))?.MediaContainer ?? {};
  return { machine_identifier: container.machineIdentifier, server_name: container.friendlyName ?? container.title };
}

async function plexSection(server: PlexServer, sectionType: "movie" | "show"): Promise<CatalogueSection> {
  const directories = (await plexRequest<MediaContainer>(server.base, "/library/sections", server.token))?.MediaContainer?.Directory ?? [];
  const section: CatalogueSection = { categories: [], streams: [] };
  const toRecord = sectionType === "movie" ? filmRecord : seriesRecord;
  for (const directory of directories.filter((d) => d.type === sectionType)) {
    const items = await metadata(server, `/library/sections/${enc(directory.key)}/all`);
    section.categories.push({ category_id: directory.key, category_name: directory.title, category_count: items.length });
    section.streams.push(...items.map((item) => toRecord(server, item, directory.key)));
  }
  return section;
}

export const plexMovieSection = (base: string, token: string) =>
  plexSection({ base, token }, "movie") as Promise<CatalogueSection<VodStreamRecord>>;
export const plexSeriesSection = (base: string, token: string) =>
  plexSection({ base, token }, "show") as Promise<CatalogueSection<SeriesRecord>>;

/** A section read with its status failures worded as Plex's own. */
async function readPlexSection<T>(read: () => Promise<CatalogueSection<T>>): Promise<CatalogueSection<T>> {
  try {
    return await read();
  } catch (error) {
    throw inProviderWords("Plex", error);
  }
}

// A rejected token fails both sections alike, and so the whole fetch: no failure ends it early.
const endsNoFetch = () => false;

export async function plexFetchAll(base: string, token: string, onProgress?: FetchProgressCallback) {
  onProgress?.({ step: "vod", progress: 0 });
  const vod = await readSectionOrFailure(() => readPlexSection(() => plexMovieSection(base, token)), endsNoFetch);
  onProgress?.({ step: "vod", progress: 1, count: itemsRead(vod) });
  onProgress?.({ step: "series", progress: 0 });
  const series = await readSectionOrFailure(() => readPlexSection(() => plexSeriesSection(base, token)), endsNoFetch);
  onProgress?.({ step: "series", progress: 1, count: itemsRead(series) });
  requireOneSectionRead([vod, series]);
  onProgress?.({ step: "done", progress: 1 });
  const failed = vod.failure !== undefined || series.failure !== undefined;
  if (!failed && vod.categories.length === 0 && series.categories.length === 0) {
    throw new Error("No Plex movie or show libraries found for this account.");
  }
  return { live: emptySection<LiveStreamRecord>(), vod, series };
}

export async function plexMovieDetails(base: string, token: string, id: ItemId): Promise<VodStreamRecord> {
  const server = { base, token };
  const [item] = await metadata(server, `/library/metadata/${enc(id)}`);
  return item ? filmRecord(server, item, "plex-movies") : {};
}

export async function plexSeriesInfo(base: string, token: string, id: ItemId): Promise<SeriesInfo> {
  const server = { base, token };
  const [[item], seasonItems] = await Promise.all([
    metadata(server, `/library/metadata/${enc(id)}`),
    metadata(server, `/library/metadata/${enc(id)}/children?includeMedia=1`),
  ]);
  const episodeLists = await Promise.all(
    seasonItems.map((season) => metadata(server, `/library/metadata/${enc(season.ratingKey)}/children?includeMedia=1`)),
  );
  const groups = groupBy(episodeLists.flat(), (episode) => String(episode.parentIndex ?? 0));
  const seasons: SeasonRecord[] = seasonItems.map((season) => {
    const number = season.index ?? 0;
    return compact({
      season_number: number,
      name: season.title,
      episode_count: groups.get(String(number))?.length ?? 0,
      cover: plexMediaUrl(base, season.thumb, token),
    });
  });
  const episodes: Record<string, EpisodeRecord[]> = {};
  for (const [key, list] of groups) episodes[key] = list.map((episode) => episodeRecord(server, episode));
  const info: SeriesInfo = { seasons, episodes };
  if (item) info.info = seriesRecord(server, item, "plex-series");
  return info;
}

export function plexTranscodeUrl(base: string, token: string, id: ItemId): string {
  const query = new URLSearchParams([
    ["hasMDE", "1"],
    ["path", `/library/metadata/${id}`],
    ["mediaIndex", "0"],
    ["partIndex", "0"],
    ["protocol", "hls"],
    ["fastSeek", "1"],
    ["directPlay", "0"],
    ["directStream", "0"],
    ["directStreamAudio", "1"],
    ["subtitleSize", "100"],
    ["audioBoost", "100"],
    ["location", "lan"],
    ["addDebugOverlay", "0"],
    ["autoAdjustQuality", "0"],
    ["mediaBufferSize", "102400"],
    ["session", `orvane-${id}`],
    ["X-Plex-Client-Identifier", getPlexClientId()],
    ["X-Plex-Product", "Orvane"],
    ["X-Plex-Version", APP_VERSION],
    ["X-Plex-Platform", "Chrome"],
    ["X-Plex-Device", "Android TV"],
    ["X-Plex-Device-Name", "Orvane TV"],
    ["X-Plex-Token", token],
  ]);
  return `${base}/video/:/transcode/universal/start.m3u8?${query.toString()}`;
}

/** The item's direct media URL, or with the fallback flag the server's HLS transcode. */
export async function plexStreamUrl(base: string, token: string, id: ItemId, allowTranscodeFallback: boolean): Promise<string> {
  const server = { base, token };
  const [item] = await metadata(server, `/library/metadata/${enc(id)}`);
  const direct = item ? partUrl(server, item) : undefined;
  if (!allowTranscodeFallback && direct) return direct;
  if (allowTranscodeFallback) return plexTranscodeUrl(base, token, id);
  throw new Error("Plex item has no playable media part.");
}

function plexServerOf(source: ProviderSource): PlexServer {
  if (!source.password) throw new Error("Missing Plex token");
  return { base: plexBaseUrl(source.url ?? ""), token: source.password };
}

export const plexAdapter: ProviderAdapter = {
  kind: "plex",
  capabilities: { live: false, vod: true, series: true, movieDetails: true, seriesEpisodes: true, downloads: false },

  async validate(source) {
    const { base, token } = plexServerOf(source);
    return { metadata: await plexServerIdentity(base, token) };
  },

  async fetchAll(source, onProgress) {
    const { base, token } = plexServerOf(source);
    return { data: await plexFetchAll(base, token, onProgress), types: ["vod", "series"] };
  },

  async fetchOne(source, type, onProgress) {
    const { base, token } = plexServerOf(source);
    if (type === "live") return emptySection();
    onProgress?.({ step: type as FetchStep, progress: 0 });
    const section = await readPlexSection(() => (type === "vod" ? plexMovieSection(base, token) : plexSeriesSection(base, token)));
    onProgress?.({ step: type as FetchStep, progress: 1, count: section.streams.length });
    return section;
  },

  async getMovieDetails(source, id) {
    const { base, token } = plexServerOf(source);
    return plexMovieDetails(base, token, id);
  },

  async getSeriesInfo(source, id) {
    const { base, token } = plexServerOf(source);
    return plexSeriesInfo(base, token, id);
  },

  async getStreamUrl(source, _type, id, options) {
    const { base, token } = plexServerOf(source);
    return plexStreamUrl(base, token, id, options?.allowTranscodeFallback ?? false);
  },
};
