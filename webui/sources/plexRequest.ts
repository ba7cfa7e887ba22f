// Requests to a Plex server: its address, this installation's client identifier, the headers of
// every request and the failure texts. Tokens travel in headers and media URLs, so failure texts
// are redacted before they leave this module.
import { APP_VERSION } from "../native/version.ts";
import { failureText, parseProviderJson, withQuery } from "./mediaServerRequest.ts";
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
      return parseProviderJson<T>(await fetchText(url, headers, PLEX_TIMEOUT_MS, { method: init.method, body: init.body }), "Plex");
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
    return parseProviderJson<T>(await response.text(), "Plex");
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
