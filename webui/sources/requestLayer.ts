// How the source clients reach their servers: inside the shell through the native `fetch_url`
// command (free of the web view's cross-origin and mixed-content rules), elsewhere through the
// browser's own fetch.
import { isShellPresent } from "../native/platform.ts";

export const FETCH_TEXT_TIMEOUT_MS = 30_000;
export const FETCH_XTREAM_TIMEOUT_MS = 8_000;

const MIXED_CONTENT_MESSAGE =
  "HTTP Xtream servers are blocked by HTTPS browsers. Use an HTTPS provider URL or the desktop/Android app.";
const XTREAM_TIMEOUT_MESSAGE = "Xtream request timed out. Check server URL, username, or password and try again.";
const XTREAM_UNREACHABLE_MESSAGE =
  "Cannot reach Xtream Codes server. Check server URL, username, or password and try again.";

/** True inside the application shell: its marker flag, its IPC bridge or its global API is on the window. */
export function isNativeShell(): boolean {
  if (typeof window === "undefined") return false;
  return (window as unknown as { isOrvane?: unknown }).isOrvane === true || isShellPresent();
}

export interface FetchTextOptions {
  method?: string;
  body?: string;
}

// The shell's page API is loaded with the first native fetch, not with the page.
let nativeApi: Promise<typeof import("../native/index.ts")> | undefined;

/**
 * The body text of `url`. Inside the shell a failure is the native command's error text, passed on
 * as a plain value; in a browser it is the browser's error, or "HTTP {status} fetching {url}".
 */
export async function fetchText(
  url: string,
  headers?: Record<string, string>,
  timeoutMs = FETCH_TEXT_TIMEOUT_MS,
  options: FetchTextOptions = {},
): Promise<string> {
  if (isNativeShell()) {
    nativeApi ??= import("../native/index.ts");
    const { invoke } = await nativeApi;
    const args: Record<string, unknown> = { url, timeoutMs };
    if (headers !== undefined) args.headers = headers;
    if (options.method !== undefined) args.method = options.method;
    if (options.body !== undefined) args.body = options.body;
    return invoke<string>("fetch_url", args);
  }
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    const response = await fetch(url, {
      headers,
      method: options.method,
      body: options.body,
      signal: controller.signal,
    });
    if (response.status < 200 || response.status > 299) {
      throw new Error(`HTTP ${response.status} fetching ${url}`);
    }
    return await response.text();
  } finally {
    clearTimeout(timer);
  }
}

/** An https page in a plain browser may not fetch an http server. */
export function isMixedContentBlocked(url: string): boolean {
  if (typeof window === "undefined") return false;
  return window.location.protocol === "https:" && url.startsWith("http://") && !isNativeShell();
}

/** The base of an Xtream Codes server as a user typed it: scheme, host and port, no path. */
export function normalizeServerUrl(input: string): string {
  let url = input.trim().replace(/\/+$/, "");
  if (!url.startsWith("http://") && !url.startsWith("https://")) url = `https://${url}`;
  const hostStart = url.indexOf("://") + 3;
  const pathStart = url.indexOf("/", hostStart);
  return pathStart === -1 ? url : url.slice(0, pathStart);
}

/**
 * An Xtream request with that source kind's failure texts. Inside the shell the answer is a
 * response of status 200 around the native text; in a browser the server's own response.
 */
export async function fetchXtream(
  url: string,
  init: RequestInit = {},
  timeoutMs = FETCH_XTREAM_TIMEOUT_MS,
): Promise<Response> {
  const headers = new Headers(init.headers);
  if (isMixedContentBlocked(url)) throw new Error(MIXED_CONTENT_MESSAGE);
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    if (isNativeShell()) {
      return new Response(await fetchText(url, undefined, timeoutMs), { status: 200 });
    }
    return await fetch(url, { ...init, headers, signal: controller.signal });
  } catch (error) {
    const aborted = (error as { name?: unknown } | null)?.name === "AbortError";
    throw new Error(aborted ? XTREAM_TIMEOUT_MESSAGE : XTREAM_UNREACHABLE_MESSAGE);
  } finally {
    clearTimeout(timer);
  }
}
