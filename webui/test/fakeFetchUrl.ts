// The native `fetch_url` command as the shell answers it, standing in for the native side in jsdom
// tests: a real request to the test server, the body as text, and the command's plain-text
// failures ("HTTP 404 Not Found from {url}", "Failed to fetch {url}: {error}").
import { STATUS_CODES } from "node:http";
import { installFakeShell, type FakeShell } from "./fakeShell.ts";

export interface FetchUrlArgs {
  url: string;
  headers?: Record<string, string>;
  timeoutMs?: number;
  method?: string;
  body?: string;
}

export function handleFetchUrl(shell: FakeShell): void {
  shell.handle("fetch_url", async (raw) => {
    const args = raw as FetchUrlArgs;
    let response: Response;
    try {
      response = await fetch(args.url, {
        method: args.method ?? "GET",
        headers: args.headers,
        body: args.body,
        signal: AbortSignal.timeout(args.timeoutMs ?? 30_000),
      });
    } catch (error) {
      const timedOut = (error as Error).name === "TimeoutError";
      throw `Failed to fetch ${args.url}: ${timedOut ? "request timed out" : (error as Error).message}`;
    }
    if (response.status < 200 || response.status > 299) {
      throw `HTTP ${response.status} ${STATUS_CODES[response.status] ?? "<unknown status code>"} from ${args.url}`;
    }
    if (args.method?.toUpperCase() === "HEAD") return "";
    // Lossy UTF-8 that keeps a byte-order mark, as the native side decodes.
    return new TextDecoder("utf-8", { ignoreBOM: true }).decode(await response.arrayBuffer());
  });
}

/** Puts the page back inside the (fake) shell, with `fetch_url` answered as above. */
export function installNativeFetch(): FakeShell {
  globalThis.fakeShell = installFakeShell();
  handleFetchUrl(globalThis.fakeShell);
  return globalThis.fakeShell;
}
