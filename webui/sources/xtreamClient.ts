// The client of an Xtream Codes server's player API. Lists are the server's own objects, passed
// through; the catalogue refresh reduces them to their cached forms.
import { ConnectionLimiter } from "./connectionLimiter.ts";
import { parseJsonOffThread, parseJsonOrNull } from "./parseJson.ts";
import type {
  CatalogueSection,
  FetchProgressCallback,
  ItemId,
  LiveStreamRecord,
  ProviderCategory,
  SeriesInfo,
  SeriesRecord,
  VodStreamRecord,
} from "./providerAdapter.ts";
import { fetchXtream, normalizeServerUrl } from "./requestLayer.ts";
import { itemsRead, readSectionOrFailure, requireOneSectionRead } from "./sectionFailure.ts";

const UNREACHABLE = "Cannot reach Xtream Codes server. Check server URL, username, or password and try again.";
const INVALID_RESPONSE = "Xtream server returned an invalid response. Verify the server URL and port.";

export class XtreamAuthError extends Error {
  constructor() {
    super("Invalid Xtream Codes credentials. Authentication failed.");
    this.name = "XtreamAuthError";
  }
}

export function isXtreamAuthError(error: unknown): boolean {
  return error instanceof Error && error.name === "XtreamAuthError";
}

export type XtreamListAction =
  | "get_live_categories"
  | "get_live_streams"
  | "get_vod_categories"
  | "get_vod_streams"
  | "get_series_categories"
  | "get_series";

type Fields = Record<string, unknown>;
type Fetcher = (url: string) => Promise<Response>;

const isObject = (value: unknown): value is Fields =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const apiBase = (url: string) => `${normalizeServerUrl(url)}/player_api.php`;

// The sign-in and the counts percent-encode their values; every other request is form-encoded.
function plainQueryUrl(url: string, username: string, password: string, action?: string): string {
  let query = `username=${encodeURIComponent(username)}&password=${encodeURIComponent(password)}`;
  if (action !== undefined) query += `&action=${encodeURIComponent(action)}`;
  return `${apiBase(url)}?${query}`;
}

function formQueryUrl(url: string, username: string, password: string, action: string, extra: Fields = {}): string {
  const query = new URLSearchParams({ username, password, action });
  for (const [key, value] of Object.entries(extra)) query.append(key, String(value));
  return `${apiBase(url)}?${query.toString()}`;
}

function isAuthRejected(auth: unknown): boolean {
  return auth === 0 || auth === false || auth === "0" || auth === "false";
}

const rejectsCredentials = (answer: unknown) =>
  isObject(answer) && isObject(answer.user_info) && isAuthRejected(answer.user_info.auth);

export interface XtreamSignInAnswer {
  user_info: Fields;
  [field: string]: unknown;
}

export async function xtreamSignIn(url: string, username: string, password: string): Promise<XtreamSignInAnswer> {
  let response: Response;
  try {
    response = await fetchXtream(plainQueryUrl(url, username, password));
  } catch {
    throw new Error(UNREACHABLE);
  }
  if (response.status !== 200) {
    throw new Error(`Xtream Codes server returned HTTP ${response.status}. Authentication failed.`);
  }
  let answer: unknown;
  try {
    answer = JSON.parse((await response.text()).replace(/^\uFEFF/, ""));
  } catch {
    throw new Error(INVALID_RESPONSE);
  }
  if (!isObject(answer) || !isObject(answer.user_info) || isAuthRejected(answer.user_info.auth)) {
    throw new XtreamAuthError();
  }
  const status = answer.user_info.status;
  if (status !== undefined && status !== null && status !== "" && status !== "Active") {
    throw new Error(`Xtream Codes account is not active. Status: ${String(status)}`);
  }
  return answer as XtreamSignInAnswer;
}

/** A decimal integer of the account record; absent, null, "", 0 and non-numbers give null. */
function accountNumber(value: unknown): number | null {
  if (!value) return null;
  const number = Number.parseInt(String(value), 10);
  return Number.isNaN(number) ? null : number;
}

/** Panels write far-future expiries for accounts that never end; past what a date holds it is unknown. */
function expiryTime(seconds: number | null): string | null {
  if (seconds === null) return null;
  const date = new Date(seconds * 1000);
  return Number.isNaN(date.getTime()) ? null : date.toISOString();
}

export interface XtreamAccountSummary {
  expires: string | null;
  max_streams: number | null;
  current_streams: number | null;
  channels: number | null;
  movies: number | null;
  series: number | null;
}

export async function xtreamAccountSummary(url: string, username: string, password: string): Promise<XtreamAccountSummary> {
  const { user_info: user } = await xtreamSignIn(url, username, password);
  const expiry = accountNumber(user.exp_date);
  const [channels, movies, series] = await Promise.all([
    xtreamCountItems(url, username, password, "get_live_streams"),
    xtreamCountItems(url, username, password, "get_vod_streams"),
    xtreamCountItems(url, username, password, "get_series"),
  ]);
  return {
    expires: expiryTime(expiry),
    max_streams: accountNumber(user.max_connections),
    current_streams: accountNumber(user.active_cons),
    channels,
    movies,
    series,
  };
}

/** The number of entries of a list, or null when it cannot be had; never fails. */
export async function xtreamCountItems(url: string, username: string, password: string, action: XtreamListAction): Promise<number | null> {
  try {
    const response = await fetchXtream(plainQueryUrl(url, username, password, action));
    if (response.status !== 200) return null;
    const list = await parseJsonOffThread(await response.text());
    return Array.isArray(list) ? list.length : null;
  } catch {
    return null;
  }
}

/**
 * A list action's items. Anything but a list (a login or maintenance page, an error object such as
 * {"error":"Too many connections"}) is a failed fetch, so that the cached section stays.
 */
async function fetchListWith(fetcher: Fetcher, listUrl: string, action: string): Promise<unknown[]> {
  const response = await fetcher(listUrl);
  if (!response.ok) throw new Error(`HTTP ${response.status} fetching ${action}`);
  const answer = await parseJsonOffThread(await response.text());
  if (Array.isArray(answer)) return answer;
  if (rejectsCredentials(answer)) throw new XtreamAuthError();
  throw new Error(INVALID_RESPONSE);
}

export function xtreamFetchList(url: string, username: string, password: string, action: XtreamListAction, extra: Fields = {}): Promise<unknown[]> {
  return fetchListWith(fetchXtream, formQueryUrl(url, username, password, action, extra), action);
}

// None, 0 and the empty text ask for every item.
const categoryQuery = (categoryId?: ItemId): Fields => (categoryId ? { category_id: categoryId } : {});

export const xtreamGetLiveCategories = (url: string, username: string, password: string) =>
  xtreamFetchList(url, username, password, "get_live_categories") as Promise<ProviderCategory[]>;
export const xtreamGetLiveStreams = (url: string, username: string, password: string, categoryId?: ItemId) =>
  xtreamFetchList(url, username, password, "get_live_streams", categoryQuery(categoryId)) as Promise<LiveStreamRecord[]>;
export const xtreamGetVodCategories = (url: string, username: string, password: string) =>
  xtreamFetchList(url, username, password, "get_vod_categories") as Promise<ProviderCategory[]>;
export const xtreamGetVodStreams = (url: string, username: string, password: string, categoryId?: ItemId) =>
  xtreamFetchList(url, username, password, "get_vod_streams", categoryQuery(categoryId)) as Promise<VodStreamRecord[]>;
export const xtreamGetSeriesCategories = (url: string, username: string, password: string) =>
  xtreamFetchList(url, username, password, "get_series_categories") as Promise<ProviderCategory[]>;
export const xtreamGetSeries = (url: string, username: string, password: string, categoryId?: ItemId) =>
  xtreamFetchList(url, username, password, "get_series", categoryQuery(categoryId)) as Promise<SeriesRecord[]>;

async function fetchInfo(url: string, username: string, password: string, action: string, extra: Fields): Promise<Fields | null> {
  const response = await fetchXtream(formQueryUrl(url, username, password, action, extra));
  if (!response.ok) throw new Error(`HTTP ${response.status} fetching ${action}`);
  const answer = parseJsonOrNull(await response.text());
  return isObject(answer) ? answer : null;
}

export async function xtreamGetVodInfo(url: string, username: string, password: string, vodId: ItemId): Promise<Fields> {
  return (await fetchInfo(url, username, password, "get_vod_info", { vod_id: String(vodId) })) ?? {};
}

export async function xtreamGetSeriesInfo(url: string, username: string, password: string, seriesId: ItemId): Promise<SeriesInfo> {
  const info = await fetchInfo(url, username, password, "get_series_info", { series_id: String(seriesId) });
  return (info as SeriesInfo | null) ?? { episodes: {} };
}

export interface XtreamCatalogue {
  live: CatalogueSection<LiveStreamRecord>;
  vod: CatalogueSection<VodStreamRecord>;
  series: CatalogueSection<SeriesRecord>;
}

/**
 * The whole catalogue: the three category lists together, then the item lists one at a time. A
 * section whose categories or items cannot be read is answered as failed while the others are
 * read; rejected credentials end the fetch, and so does a fetch of which no section could be read.
 */
export async function xtreamFetchAll(
  url: string,
  username: string,
  password: string,
  concurrency = 3,
  onProgress?: FetchProgressCallback,
): Promise<XtreamCatalogue> {
  onProgress?.({ step: "categories", progress: 0 });
  const categoryLists = [xtreamGetLiveCategories, xtreamGetVodCategories, xtreamGetSeriesCategories].map((read) =>
    read(url, username, password),
  );
  const settled = await Promise.allSettled(categoryLists);
  const rejected = settled.find((result) => result.status === "rejected" && isXtreamAuthError(result.reason));
  if (rejected) throw (rejected as PromiseRejectedResult).reason;
  onProgress?.({ step: "categories", progress: 1 });

  const limiter = new ConnectionLimiter(concurrency);
  const throughLimiter = (action: XtreamListAction) =>
    fetchListWith((listUrl) => limiter.fetch(listUrl), formQueryUrl(url, username, password, action), action);
  const readSection = async <T>(step: "live" | "vod" | "series", index: number, action: XtreamListAction) => {
    onProgress?.({ step, progress: 0 });
    const section = await readSectionOrFailure(
      async () => ({ categories: await categoryLists[index]!, streams: (await throughLimiter(action)) as T[] }),
      isXtreamAuthError,
    );
    onProgress?.({ step, progress: 1, count: itemsRead(section) });
    return section;
  };

  const live = await readSection<LiveStreamRecord>("live", 0, "get_live_streams");
  const vod = await readSection<VodStreamRecord>("vod", 1, "get_vod_streams");
  const series = await readSection<SeriesRecord>("series", 2, "get_series");
  requireOneSectionRead([live, vod, series]);
  onProgress?.({ step: "done", progress: 1 });
  return { live, vod, series };
}
