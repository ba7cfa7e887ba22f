// The client of a Plex media server and the adapter of kind "plex": films and series only. Every
// request and every media URL carries the account token, which is why failure texts are
// redacted before they leave this module.
import { APP_VERSION } from "../shell/version.ts";
import { failureText, withQuery } from "./mediaServerRequest.ts";
import { groupBy } from "./mediaServerCatalogue.ts";
import { asText } from "./cachedForms.ts";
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
import { fetchText, isNativeShell } from "./requestLayer.ts";

const PLEX_TIMEOUT_MS = 8_000;
const CLIENT_ID_KEY = "orvane_plex_client_id";

export function plexBaseUrl(url: string): string {
  const base = url.trim().replace(/\/+$/, "");
  if (base === "" || /^https?:\/\//i.test(base)) return base;
  return `http://${base}`;
}

function storage(): Storage | undefined {
  try {
    return window.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}

/** This installation's identifier towards Plex, shared by every Plex source and kept across restarts. */
export function getPlexClientId(): string {
  const store = storage();
  if (!store) return "orvane-tv";
  try {
    const stored = store.getItem(CLIENT_ID_KEY);
    if (stored) return stored;
  } catch {
    // An unreadable entry is made anew.
  }
  const id =
    typeof crypto !== "undefined" && typeof crypto.randomUUID === "function"
      ? crypto.randomUUID()
      : `orvane-${Math.random().toString(36).slice(2)}`;
  try {
    store.setItem(CLIENT_ID_KEY, id);
  } catch {
    // Storage failures are ignored; the identifier then lasts for this call only.
  }
  return id;
}

export function clearPlexClientId(): void {
  try {
    storage()?.removeItem(CLIENT_ID_KEY);
  } catch {
    // Nothing to clear.
  }
}

export function plexHeaders(token?: string): Record<string, string> {
  const headers: Record<string, string> = {
    Accept: "application/json",
    "X-Plex-Product": "Orvane",
    "X-Plex-Version": APP_VERSION,
    "X-Plex-Client-Identifier": getPlexClientId(),
    "X-Plex-Device": "Android TV",
    "X-Plex-Device-Name": "Orvane TV",
  };
  if (token) headers["X-Plex-Token"] = token;
  return headers;
}

/** Hides every token value in a failure text; the parameters after it stay. */
export function redactPlexToken(text: string): string {
  return text.replace(/X-Plex-Token=[^&]*/gi, "X-Plex-Token=<redacted>");
}

/** A server path or an absolute URL with the token set on it; nothing without a path. */
export function plexMediaUrl(base: string, path: string | undefined, token: string): string | undefined {
  if (!path) return undefined;
  const url = /^https?:\/\//i.test(path) ? path : `${base}${path}`;
  return withQuery(url, { "X-Plex-Token": token });
}

export interface PlexRequestInit {
  method?: string;
  body?: string;
  headers?: Record<string, string>;
}

/** The parsed JSON answer of a server request, with the user-facing failure texts. */
export async function plexRequest<T = unknown>(base: string, path: string, token?: string, init: PlexRequestInit = {}): Promise<T> {
  const url = `${base}${path}`;
  const headers = { ...plexHeaders(token), ...init.headers };
  if (isNativeShell()) {
    try {
      return JSON.parse(await fetchText(url, headers, PLEX_TIMEOUT_MS, { method: init.method, body: init.body })) as T;
    } catch (error) {
      throw new Error(redactPlexToken(failureText(error)));
    }
  }
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), PLEX_TIMEOUT_MS);
  let response: Response;
  try {
    response = await fetch(url, { method: init.method, body: init.body, headers, signal: controller.signal });
    if (response.status === 401) throw statusFailure("Plex token is invalid or expired. Reconnect Plex or paste a new token.");
    if (response.status === 403) throw statusFailure("This Plex account cannot access that server or library.");
    if (response.status < 200 || response.status > 299) throw statusFailure(`Plex returned HTTP ${response.status}`);
    return (await response.json()) as T;
  } catch (error) {
    if (error instanceof PlexStatusError) throw error;
    if ((error as { name?: unknown } | null)?.name === "AbortError") {
      throw new Error("Plex request timed out. Check server URL and try again.");
    }
    throw new Error(redactPlexToken(failureText(error)));
  } finally {
    clearTimeout(timer);
  }
}

class PlexStatusError extends Error {}
const statusFailure = (message: string) => new PlexStatusError(message);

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

function compact<T>(fields: Record<string, unknown>): T {
  const kept: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(fields)) if (value !== undefined) kept[key] = value;
  return kept as T;
}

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

export async function plexFetchAll(base: string, token: string, onProgress?: FetchProgressCallback) {
  onProgress?.({ step: "vod", progress: 0 });
  const vod = await plexMovieSection(base, token);
  onProgress?.({ step: "vod", progress: 1 });
  onProgress?.({ step: "series", progress: 0 });
  const series = await plexSeriesSection(base, token);
  onProgress?.({ step: "series", progress: 1 });
  onProgress?.({ step: "done", progress: 1 });
  if (vod.categories.length === 0 && series.categories.length === 0) {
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
    const section = type === "vod" ? await plexMovieSection(base, token) : await plexSeriesSection(base, token);
    onProgress?.({ step: type as FetchStep, progress: 1 });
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
