// The client of an Emby server and the adapter of kind "emby". The session's base is where the
// sign-in succeeded: a server that serves under "/emby" is signed in there and read there.
import { APP_VERSION } from "../native/version.ts";
import {
  mediaCategories,
  mediaCategory,
  mediaLiveSection,
  mediaMovieDetails,
  mediaSection,
  mediaSeriesInfo,
  mediaServerCatalogueOperations,
} from "./mediaServerCatalogue.ts";
import {
  DEVICE_PROFILE,
  firstMediaSource,
  type PlaybackInfo,
} from "./mediaServerPlayback.ts";
import {
  DEVICE_ID,
  MEDIA_SERVER_TIMEOUT_MS,
  getJson,
  hlsUrl,
  mediaServerBaseUrl,
  type MediaServerContext,
  type MediaServerDialect,
} from "./mediaServerRecords.ts";
import { fetchMediaServerJson, isForbiddenOrNotFound, isNotFound, withQuery } from "./mediaServerRequest.ts";
import type { ItemId, ProviderAdapter, ProviderSource } from "./providerAdapter.ts";
import { SessionCache } from "./sessionCache.ts";

export interface EmbySession {
  token: string;
  userId: string;
  serverId?: string;
  baseUrl: string;
}

export const embyBaseUrl = (url: string) => mediaServerBaseUrl(url, "http://");

export function embyAuthorization(token?: string, userId?: string): string {
  const items = [
    userId ? `UserId="${userId}"` : "",
    'Client="Orvane"',
    'Device="Android TV"',
    `DeviceId="${DEVICE_ID}"`,
    `Version="${APP_VERSION}"`,
    token ? `Token="${token}"` : "",
  ];
  return `Emby ${items.filter(Boolean).join(", ")}`;
}

/** The Emby-style headers that the Jellyfin client sends too, with its own authorization value. */
export function mediaBrowserHeaders(authorization: string, token?: string): Record<string, string> {
  const headers: Record<string, string> = { Authorization: authorization, "X-Emby-Authorization": authorization };
  if (token) {
    headers["X-Emby-Token"] = token;
    headers["X-MediaBrowser-Token"] = token;
  }
  return headers;
}

export const embyHeaders = (token?: string, userId?: string) => mediaBrowserHeaders(embyAuthorization(token, userId), token);

const FIELDS = "Overview,Genres,People,Studios,ProviderIds,MediaStreams";

const embyDialect: MediaServerDialect = {
  provider: "Emby",
  headers: embyHeaders,
  fallbackCategory: { movie: { id: "emby-movies", name: "Movies" }, series: { id: "emby-series", name: "Series" } },
  hlsParams: {},
  itemsRequest: (userId, itemType, parentId) => ({
    path: `/Users/${encodeURIComponent(userId)}/Items`,
    params: { ParentId: parentId, Recursive: true, IncludeItemTypes: itemType, Fields: FIELDS },
  }),
  countRequest: (userId, itemType, parentId) => ({
    path: `/Users/${encodeURIComponent(userId)}/Items`,
    params: { ParentId: parentId, Recursive: true, IncludeItemTypes: itemType, Limit: 0 },
  }),
  isLiveRefused: isForbiddenOrNotFound,
};

const context = (base: string, token: string, userId: string): MediaServerContext => ({ dialect: embyDialect, base, token, userId });

interface AuthenticationAnswer {
  AccessToken?: string;
  User?: { Id?: string };
  ServerId?: string;
}

async function signInAt(base: string, username: string, password: string): Promise<EmbySession> {
  const answer = await fetchMediaServerJson<AuthenticationAnswer>({
    baseUrl: base,
    path: "/Users/AuthenticateByName",
    headers: embyHeaders(),
    init: { method: "POST", body: JSON.stringify({ Username: username, Pw: password }) },
    timeoutMs: MEDIA_SERVER_TIMEOUT_MS,
    provider: "Emby",
  });
  const token = answer?.AccessToken;
  const userId = answer?.User?.Id;
  if (!token || !userId) throw new Error("Invalid Emby credentials");
  return answer.ServerId ? { token, userId, serverId: answer.ServerId, baseUrl: base } : { token, userId, baseUrl: base };
}

export async function embySignIn(url: string, username: string, password: string): Promise<EmbySession> {
  const base = embyBaseUrl(url);
  try {
    return await signInAt(base, username, password);
  } catch (error) {
    if (!isNotFound(error) || /\/emby$/i.test(base)) throw error;
    return signInAt(`${base}/emby`, username, password);
  }
}

export const embyLiveSection = (base: string, token: string, userId: string) => mediaLiveSection(context(base, token, userId));
export const embyMovieSection = (base: string, token: string, userId: string) => mediaSection(context(base, token, userId), "movie");
export const embySeriesSection = (base: string, token: string, userId: string) => mediaSection(context(base, token, userId), "series");
export const embyMovieCategories = (base: string, token: string, userId: string) => mediaCategories(context(base, token, userId), "movie");
export const embySeriesCategories = (base: string, token: string, userId: string) => mediaCategories(context(base, token, userId), "series");
export const embyMovieCategory = (base: string, token: string, userId: string, libraryId: ItemId) =>
  mediaCategory(context(base, token, userId), "movie", libraryId);
export const embySeriesCategory = (base: string, token: string, userId: string, libraryId: ItemId) =>
  mediaCategory(context(base, token, userId), "series", libraryId);
export const embyMovieDetails = (base: string, token: string, userId: string, id: ItemId) =>
  mediaMovieDetails(context(base, token, userId), id);
export const embySeriesInfo = (base: string, token: string, userId: string, id: ItemId) =>
  mediaSeriesInfo(context(base, token, userId), id);

const absoluteUrl = (base: string, url: string) =>
  /^https?:\/\//i.test(url) ? url : `${base}${url.startsWith("/") ? "" : "/"}${url}`;

const hasApiKey = (url: string) => new URLSearchParams(url.split("?")[1] ?? "").has("api_key");

/** The best playback URL the server offers for the item, else its HLS URL. */
export async function embyStreamUrl(base: string, token: string, userId: string, itemId: string, type: "live" | "vod"): Promise<string> {
  const ctx = context(base, token, userId);
  const fallback = hlsUrl(ctx, itemId, type === "live" ? "live" : "master");
  const chosen = await firstMediaSource(() =>
    getJson<PlaybackInfo>(ctx, withQuery(`/Items/${encodeURIComponent(itemId)}/PlaybackInfo`, { UserId: userId, DeviceId: DEVICE_ID }), {
      method: "POST",
      body: JSON.stringify({ UserId: userId, DeviceProfile: DEVICE_PROFILE }),
    }),
  );
  if (!chosen) return fallback;
  const { source, answer } = chosen;
  if (source.DirectStreamUrl) {
    const url = absoluteUrl(base, source.DirectStreamUrl);
    return hasApiKey(url) ? url : withQuery(url, { api_key: token });
  }
  if (source.SupportsDirectPlay || source.SupportsDirectStream) {
    return withQuery(`${base}/Videos/${encodeURIComponent(itemId)}/stream`, {
      api_key: token,
      Static: "true",
      mediaSourceId: source.Id ?? itemId,
      PlaySessionId: answer.PlaySessionId,
    });
  }
  if (source.TranscodingUrl) return absoluteUrl(base, source.TranscodingUrl);
  return fallback;
}

const sessions = new SessionCache<EmbySession>((source) =>
  embySignIn(source.url ?? "", source.username ?? "", source.password ?? ""),
);

/** Runs an operation inside the source's session, signing in again once when it is unauthorised. */
export function withEmbySession<T>(source: ProviderSource, operation: (ctx: MediaServerContext, session: EmbySession) => Promise<T>): Promise<T> {
  if (!source.username || !source.password) return Promise.reject(new Error("Missing Emby credentials"));
  return sessions.run(source, (session) => operation(context(session.baseUrl, session.token, session.userId), session));
}

export const embyAdapter: ProviderAdapter = {
  kind: "emby",
  capabilities: { live: true, vod: true, series: true, movieDetails: true, seriesEpisodes: true, downloads: false },

  validate: (source) =>
    withEmbySession(source, async (_ctx, { token, userId, serverId }) => ({
      token,
      userId,
      metadata: serverId ? { provider_user_id: userId, provider_server_id: serverId } : { provider_user_id: userId },
    })),

  ...mediaServerCatalogueOperations(withEmbySession, ["live", "vod", "series"]),

  getStreamUrl: (source, type, id) =>
    withEmbySession(source, (ctx) => embyStreamUrl(ctx.base, ctx.token, ctx.userId, String(id), type === "live" ? "live" : "vod")),
};
