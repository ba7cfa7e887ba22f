// The JSON requests of the Emby and Jellyfin clients, and how their failures are recognised.
import { fetchText, isNativeShell } from "./requestLayer.ts";

/** A failure of the web view's fetch that carries the server's status. */
export class MediaServerHttpError extends Error {
  constructor(
    message: string,
    readonly status: number,
  ) {
    super(message);
  }
}

/** A failure as text: native failures are plain texts already. */
export function failureText(error: unknown): string {
  if (typeof error === "string") return error;
  return error instanceof Error ? error.message : String(error);
}

const statusOf = (error: unknown) => (error instanceof MediaServerHttpError ? error.status : undefined);

export function isNotFound(error: unknown): boolean {
  return statusOf(error) === 404 || failureText(error).includes("HTTP 404");
}

export function isUnauthorised(error: unknown): boolean {
  return statusOf(error) === 401 || failureText(error).includes("401");
}

/** The HTTP status of a failure, from the browser's answer or from the native fetch's text. */
export function httpStatusOf(error: unknown): number | undefined {
  const status = statusOf(error);
  if (status !== undefined) return status;
  const text = failureText(error);
  const found = /HTTP (\d{3})/.exec(text)?.[1] ?? /\b(\d{3}) Forbidden\b/.exec(text)?.[1];
  return found === undefined ? undefined : Number(found);
}

/**
 * The native fetch's status failure ("HTTP 404 Not Found from {url}") in the words the web view's
 * fetch gives it, status kept: the server's name tells the user more than the request URL does.
 * Other failures stay as they are.
 */
export function inProviderWords(provider: string, error: unknown): unknown {
  const status = /^HTTP (\d{3}) /.exec(failureText(error))?.[1];
  return status === undefined ? error : new MediaServerHttpError(`${provider} returned HTTP ${status}`, Number(status));
}

export function isForbiddenOrNotFound(error: unknown): boolean {
  const status = statusOf(error);
  const text = failureText(error);
  return status === 403 || status === 404 || text.includes("HTTP 403") || text.includes("HTTP 404");
}

export type QueryValue = string | number | boolean | null | undefined;

/** The path with the params merged into its query (form-encoded); absent values are skipped. */
export function withQuery(path: string, params: Record<string, QueryValue>): string {
  const at = path.indexOf("?");
  const bare = at === -1 ? path : path.slice(0, at);
  const query = new URLSearchParams(at === -1 ? "" : path.slice(at + 1));
  for (const [key, value] of Object.entries(params)) {
    if (value !== undefined && value !== null) query.set(key, String(value));
  }
  const text = query.toString();
  return text ? `${bare}?${text}` : bare;
}

/** A sign-in page, a proxy's error page or a cut body is not the server's API answering. */
export function parseProviderJson<T>(text: string, provider: string): T {
  try {
    return JSON.parse(text) as T;
  } catch {
    throw new Error(`${provider} returned an invalid response. Verify the server URL.`);
  }
}

export interface MediaServerRequest {
  baseUrl: string;
  path: string;
  headers?: Record<string, string>;
  init?: { method?: string; body?: string; headers?: Record<string, string> };
  timeoutMs: number;
  provider: string;
}

export async function fetchMediaServerJson<T = unknown>(request: MediaServerRequest): Promise<T> {
  const { baseUrl, path, init = {}, timeoutMs, provider } = request;
  const url = `${baseUrl}${path}`;
  const headers = { Accept: "application/json", "Content-Type": "application/json", ...init.headers, ...request.headers };
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    if (isNativeShell()) {
      return parseProviderJson<T>(await fetchText(url, headers, timeoutMs, { method: init.method, body: init.body }), provider);
    }
    const response = await fetch(url, { method: init.method, body: init.body, headers, signal: controller.signal });
    if (response.status < 200 || response.status > 299) {
      throw new MediaServerHttpError(`${provider} returned HTTP ${response.status}`, response.status);
    }
    return parseProviderJson<T>(await response.text(), provider);
  } catch (error) {
    if ((error as { name?: unknown } | null)?.name === "AbortError") {
      throw new Error(`${provider} request timed out. Check server URL, username, or password and try again.`);
    }
    throw error;
  } finally {
    clearTimeout(timer);
  }
}
