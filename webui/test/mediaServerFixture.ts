// A small Emby/Jellyfin server on 127.0.0.1 for the media-server clients' tests: sign-in with
// tokens it can revoke, views, paged item lists, live channels, episodes and playback info.
import type { ServerResponse } from "node:http";
import { sendJson, startTestServer, type SeenRequest, type TestServer } from "./httpServer.ts";

export type Item = Record<string, unknown> & { Id: string };

export interface MediaServerState {
  /** The path under which the server answers; everything else is 404. */
  prefix: string;
  password: string;
  serverId?: string;
  /** Whether the sign-in answer names the user. */
  withUser: boolean;
  views: Item[];
  /** Items by library id; "" holds the items of no library. */
  items: Record<string, Item[]>;
  /** Whether item lists carry TotalRecordCount. */
  withTotals: boolean;
  /** Whether item lists answer their first page whatever StartIndex asks. */
  ignoresStartIndex: boolean;
  /** Whether every request after the sign-in gets a proxy's HTML page. */
  answersHtml: boolean;
  channels: Item[] | number;
  details: Record<string, Item>;
  episodes: Record<string, Item[]>;
  playback: Record<string, unknown> | number;
  signIns: number;
  validTokens: Set<string>;
}

export interface MediaServerFixture extends TestServer {
  state: MediaServerState;
  /** Requests after the sign-ins, as path and query. */
  paths(): string[];
}

export function freshState(): MediaServerState {
  return {
    prefix: "",
    password: "secret",
    withUser: true,
    views: [],
    items: {},
    withTotals: true,
    ignoresStartIndex: false,
    answersHtml: false,
    channels: [],
    details: {},
    episodes: {},
    playback: {},
    signIns: 0,
    validTokens: new Set(),
  };
}

function tokenOf(request: SeenRequest, url: URL): string | undefined {
  const header = request.headers["x-emby-token"];
  return (typeof header === "string" ? header : undefined) ?? url.searchParams.get("api_key") ?? undefined;
}

function page(response: ServerResponse, state: MediaServerState, all: Item[], url: URL): void {
  const start = state.ignoresStartIndex ? 0 : Number(url.searchParams.get("StartIndex") ?? 0);
  const limit = Number(url.searchParams.get("Limit") ?? all.length);
  const answer: Record<string, unknown> = { Items: all.slice(start, start + limit) };
  if (state.withTotals || limit === 0) answer.TotalRecordCount = all.length;
  sendJson(response, answer);
}

export async function startMediaServer(): Promise<MediaServerFixture> {
  const state = freshState();
  const fixture = (await startTestServer((request, response) => {
    const url = new URL(request.url, "http://x");
    if (!url.pathname.startsWith(state.prefix + "/")) return void response.writeHead(404).end();
    const path = url.pathname.slice(state.prefix.length);
    if (path === "/Users/AuthenticateByName" && request.method === "POST") {
      const body = JSON.parse(request.body) as { Pw?: string };
      if (body.Pw !== state.password) return void response.writeHead(401).end();
      const token = `tok-${++state.signIns}`;
      state.validTokens.add(token);
      const answer: Record<string, unknown> = { AccessToken: token };
      if (state.withUser) answer.User = { Id: "u1" };
      if (state.serverId) answer.ServerId = state.serverId;
      return sendJson(response, answer);
    }
    const token = tokenOf(request, url);
    if (!token || !state.validTokens.has(token)) return void response.writeHead(401).end();
    if (state.answersHtml) return void response.writeHead(200, { "Content-Type": "text/html" }).end("<html><body>Bad gateway</body></html>");
    if (path === "/Users/u1/Views") return sendJson(response, { Items: state.views });
    if (path === "/Users/u1/Items" || path === "/Items") {
      const all = state.items[url.searchParams.get("ParentId") ?? ""] ?? [];
      return page(response, state, all, url);
    }
    if (path === "/LiveTv/Channels") {
      if (typeof state.channels === "number") return void response.writeHead(state.channels).end();
      return page(response, state, state.channels, url);
    }
    const item = /^\/Users\/u1\/Items\/(.+)$/.exec(path);
    if (item) return sendJson(response, state.details[decodeURIComponent(item[1]!)] ?? {});
    const episodes = /^\/Shows\/(.+)\/Episodes$/.exec(path);
    if (episodes) return page(response, state, state.episodes[decodeURIComponent(episodes[1]!)] ?? [], url);
    if (/^\/Items\/.+\/PlaybackInfo$/.test(path)) {
      if (typeof state.playback === "number") return void response.writeHead(state.playback).end();
      return sendJson(response, state.playback);
    }
    response.writeHead(404).end();
  })) as MediaServerFixture;
  fixture.state = state;
  fixture.paths = () => fixture.requests.filter((r) => !r.url.endsWith("/AuthenticateByName")).map((r) => r.url);
  return fixture;
}

/** Resets the server between tests, keeping its address. */
export function resetMediaServer(fixture: MediaServerFixture): void {
  Object.assign(fixture.state, freshState());
  fixture.requests.length = 0;
}

export const films = (count: number, parentId?: string): Item[] =>
  Array.from({ length: count }, (_, i) => ({ Id: `f${i}`, Name: `Film ${i}`, ...(parentId ? { ParentId: parentId } : {}) }));
