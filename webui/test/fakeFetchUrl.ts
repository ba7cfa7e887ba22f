// The native `fetch_url` command as the shell answers it, standing in for the native side in jsdom
// tests: a real request to the test server, the body as text, and the command's plain-text
// failures ("HTTP 404 Not Found from {url}", "Failed to fetch {url}: {error}"). Beside it the guide
// download commands: the body as it came, in base64 pieces.
import { STATUS_CODES } from "node:http";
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

/** Pieces of at most this many bytes, so that tests see a guide cross piece boundaries. */
const GUIDE_PIECE_BYTES = 64 * 1024;

function handleGuideFetch(shell: FakeShell): void {
  const downloads = new Map<string, { body: Uint8Array; offset: number }>();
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
    downloads.set(id, { body: new Uint8Array(await response.arrayBuffer()), offset: 0 });
    return { id, contentType: response.headers.get("content-type") };
  });
  shell.handle("guide_fetch_read", (raw) => {
    const { id } = raw as { id: string };
    const download = downloads.get(id);
    if (!download) throw "guide download is not open";
    const piece = download.body.subarray(download.offset, download.offset + GUIDE_PIECE_BYTES);
    download.offset += piece.length;
    const done = download.offset >= download.body.length;
    if (done) downloads.delete(id);
    return { data: Buffer.from(piece).toString("base64"), done };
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
