// The native `fetch_url` command as the shell answers it, standing in for the native side in jsdom
// tests: a real request to the test server, the body as text, and the command's plain-text
// failures ("HTTP 404 Not Found from {url}", "Failed to fetch {url}: {error}"). Beside it the guide
// download commands.
import { STATUS_CODES } from "node:http";
import type { Programme } from "../sources/xmltv.ts";
import { readGuideStream } from "../sources/xmltvStream.ts";
import { installFakeShell, type FakeShell } from "./fakeShell.ts";

export interface FetchUrlArgs {
  url: string;
  headers?: Record<string, string>;
  timeoutMs?: number;
  method?: string;
  body?: string;
}

const statusFailure = (status: number, url: string) =>
  `HTTP ${status} ${STATUS_CODES[status] ?? "<unknown status code>"} from ${url}`;

/**
 * The guide download commands: the shell reads the guide and hands over its kept programmes in
 * batches; here the page's own reader stands in for the shell's.
 */
function handleGuideFetch(shell: FakeShell): void {
  const downloads = new Map<string, { body: Uint8Array; contentType: string | null }>();
  let next = 0;
  shell.handle("guide_fetch_open", async (raw) => {
    const { url, timeoutMs } = raw as { url: string; timeoutMs?: number };
    let response: Response;
    try {
      response = await fetch(url, { signal: AbortSignal.timeout(timeoutMs ?? 30_000) });
    } catch (error) {
      throw `Failed to fetch ${url}: ${(error as Error).message}`;
    }
    if (response.status < 200 || response.status > 299) throw statusFailure(response.status, url);
    const id = `guide-${++next}`;
    downloads.set(id, { body: new Uint8Array(await response.arrayBuffer()), contentType: response.headers.get("content-type") });
    return { id };
  });
  shell.handle("guide_fetch_read", async (raw) => {
    const { id } = raw as { id: string };
    const download = downloads.get(id);
    if (!download) throw "guide download is not open";
    downloads.delete(id);
    const programmes: Programme[] = [];
    try {
      const body = new ReadableStream<Uint8Array>({ start: (controller) => (controller.enqueue(download.body), controller.close()) });
      await readGuideStream(body, download.contentType, Math.floor(Date.now() / 1000), (batch) => programmes.push(...batch));
    } catch (error) {
      throw (error as Error).message;
    }
    return { programmes, done: true };
  });
  shell.handle("guide_fetch_close", (raw) => void downloads.delete((raw as { id: string }).id));
}

export function handleFetchUrl(shell: FakeShell): void {
  handleGuideFetch(shell);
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
      throw statusFailure(response.status, args.url);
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
