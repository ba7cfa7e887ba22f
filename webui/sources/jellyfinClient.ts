// The client of a Jellyfin server and the adapter of kind "jellyfin": the Emby design with
// Jellyfin's authorization, request forms and playback choice. Every request goes to the base of
// the source's own address.
import { APP_VERSION } from "../native/version.ts";
import { mediaBrowserHeaders } from "./embyClient.ts";
import {
  mediaCategories,
  mediaCategory,
  mediaLibraries,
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
import { failureText, fetchMediaServerJson, withQuery } from "./mediaServerRequest.ts";
import type { ItemId, ProviderAdapter, ProviderSource } from "./providerAdapter.ts";
import { SessionCache } from "./sessionCache.ts";

export interface JellyfinSession {
  token: string;
  userId: string;
}

export const jellyfinBaseUrl = (url: string) => mediaServerBaseUrl(url, "https://");

export function jellyfinAuthorization(token?: string): string {
  const value = `MediaBrowser Client="Orvane", Device="Android TV", DeviceId="${DEVICE_ID}", Version="${APP_VERSION}"`;
  return token ? `${value}, Token="${token}"` : value;
}

const jellyfinHeaders = (token?: string) => mediaBrowserHeaders(jellyfinAuthorization(token), token);

const jellyfinDialect: MediaServerDialect = {
  provider: "Jellyfin",
  headers: (token) => jellyfinHeaders(token),
  fallbackCategory: { movie: { id: "jellyfin-movies", name: "Movies" }, series: { id: "jellyfin-series", name: "Series" } },
  hlsParams: { AllowVideoStreamCopy: "true", AllowAudioStreamCopy: "true" },
  itemsRequest: (userId, itemType, parentId) => ({
    path: "/Items",
    params: { UserId: userId, ParentId: parentId, Recursive: true, IncludeItemTypes: itemType },
  }),
  countRequest: (userId, itemType, parentId) => ({
    path: "/Items",
    params: { UserId: userId, ParentId: parentId, Recursive: true, IncludeItemTypes: itemType, Limit: 0 },
  }),
  // A 404 is a fault here, unlike on Emby.
  isLiveRefused: (error) => {
    const text = failureText(error);
    return text.includes("HTTP 403") || text.includes("403 Forbidden");
  },
  logsLibraries: true,
};

const context = (base: string, token: string, userId: string): MediaServerContext => ({ dialect: jellyfinDialect, base, token, userId });

export async function jellyfinSignIn(url: string, username: string, password: string): Promise<JellyfinSession> {
  const answer = await fetchMediaServerJson<{ AccessToken?: string; User?: { Id?: string } }>({
    baseUrl: jellyfinBaseUrl(url),
    path: "/Users/AuthenticateByName",
    headers: jellyfinHeaders(),
    init: { method: "POST", body: JSON.stringify({ Username: username, Pw: password }) },
    timeoutMs: MEDIA_SERVER_TIMEOUT_MS,
    provider: "Jellyfin",
  });
  const token = answer?.AccessToken;
  const userId = answer?.User?.Id;
  if (!token || !userId) throw new Error("Invalid Jellyfin credentials");
  return { token, userId };
}

export const getLibraries = (base: string, token: string, userId: string, collectionType: string) =>
  mediaLibraries(context(base, token, userId), collectionType);
export const jellyfinGetVodData = (base: string, token: string, userId: string) => mediaSection(context(base, token, userId), "movie");
export const jellyfinSeriesSection = (base: string, token: string, userId: string) => mediaSection(context(base, token, userId), "series");
export const jellyfinLiveSection = (base: string, token: string, userId: string) => mediaLiveSection(context(base, token, userId));
export const jellyfinMovieCategories = (base: string, token: string, userId: string) => mediaCategories(context(base, token, userId), "movie");
export const jellyfinSeriesCategories = (base: string, token: string, userId: string) =>
  mediaCategories(context(base, token, userId), "series");
export const jellyfinMovieCategory = (base: string, token: string, userId: string, libraryId: ItemId) =>
  mediaCategory(context(base, token, userId), "movie", libraryId);
export const jellyfinSeriesCategory = (base: string, token: string, userId: string, libraryId: ItemId) =>
  mediaCategory(context(base, token, userId), "series", libraryId);
export const jellyfinMovieDetails = (base: string, token: string, userId: string, id: ItemId) =>
  mediaMovieDetails(context(base, token, userId), id);
export const jellyfinSeriesInfo = (base: string, token: string, userId: string, id: ItemId) =>
  mediaSeriesInfo(context(base, token, userId), id);

/** The direct stream when the server allows one, else its transcoding URL, else the HLS URL. */
export async function jellyfinStreamUrl(base: string, token: string, userId: string, itemId: string, type: "live" | "vod"): Promise<string> {
  const ctx = context(base, token, userId);
  const fallback = hlsUrl(ctx, itemId, type === "live" ? "live" : "master");
  const chosen = await firstMediaSource(() =>
    getJson<PlaybackInfo>(ctx, withQuery(`/Items/${encodeURIComponent(itemId)}/PlaybackInfo`, { userId, deviceId: DEVICE_ID }), {
      method: "POST",
      body: JSON.stringify({ DeviceProfile: DEVICE_PROFILE }),
    }),
  );
  if (!chosen) return fallback;
  const { source } = chosen;
  if (source.SupportsDirectPlay || source.SupportsDirectStream) {
    const enc = encodeURIComponent;
    return `${base}/Videos/${enc(itemId)}/stream?api_key=${enc(token)}&Static=true&mediaSourceId=${enc(source.Id ?? itemId)}`;
  }
  if (source.TranscodingUrl) return `${base}${source.TranscodingUrl}`;
  return fallback;
}

const sessions = new SessionCache<JellyfinSession>((source) =>
  jellyfinSignIn(source.url ?? "", source.username ?? "", source.password ?? ""),
);

function requireCredentials(source: ProviderSource): void {
  if (!source.username || !source.password) throw new Error("Missing Jellyfin credentials");
}

/** Runs an operation inside the source's session, signing in again once when it is unauthorised. */
export async function withJellyfinSession<T>(
  source: ProviderSource,
  operation: (ctx: MediaServerContext, session: JellyfinSession) => Promise<T>,
): Promise<T> {
  requireCredentials(source);
  const base = jellyfinBaseUrl(source.url ?? "");
  return sessions.run(source, (session) => operation(context(base, session.token, session.userId), session));
}

export const jellyfinAdapter: ProviderAdapter = {
  kind: "jellyfin",
  capabilities: { live: true, vod: true, series: true, movieDetails: true, seriesEpisodes: true, downloads: false },

  validate: (source) =>
    withJellyfinSession(source, async (_ctx, { token, userId }) => ({ token, userId, metadata: { provider_user_id: userId } })),

  ...mediaServerCatalogueOperations(withJellyfinSession, ["vod", "series", "live"]),

  // Always with a token of its own: the stream URL outlives the page's session.
  async getStreamUrl(source, type, id) {
    requireCredentials(source);
    const { token, userId } = await sessions.fresh(source);
    return jellyfinStreamUrl(jellyfinBaseUrl(source.url ?? ""), token, userId, String(id), type === "live" ? "live" : "vod");
  },
};
