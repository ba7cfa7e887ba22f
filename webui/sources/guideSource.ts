// Where a guide's bytes come from, a piece at a time: inside the shell through its guide download
// commands (the body as it came, gzip and all, with no cap on its size), elsewhere through the
// browser's own fetch.
import { isNativeShell } from "./requestLayer.ts";

/** A whole guide download may take this long: large guides are tens of megabytes even gzipped. */
export const GUIDE_DOWNLOAD_TIMEOUT_MS = 300_000;

export interface GuideByteSource {
  /** The answer's content type, when it gave one. */
  contentType: string | null;
  /** The next piece of the body (base64 text from the shell), or null at its end. */
  read(): Promise<Uint8Array | string | null>;
  /** Ends a download that is not read to its end. */
  close(): void;
}

interface OpenedGuide {
  id: string;
  contentType: string | null;
}

interface GuidePiece {
  data: string;
  done: boolean;
}

async function openShellGuide(url: string): Promise<GuideByteSource> {
  const { invoke } = await import("../native/index.ts");
  const opened = await invoke<OpenedGuide>("guide_fetch_open", { url, timeoutMs: GUIDE_DOWNLOAD_TIMEOUT_MS });
  let done = false;
  return {
    contentType: opened.contentType,
    async read() {
      if (done) return null;
      const piece = await invoke<GuidePiece>("guide_fetch_read", { id: opened.id });
      done = piece.done;
      return piece.data === "" ? (done ? null : piece.data) : piece.data;
    },
    close() {
      if (!done) invoke("guide_fetch_close", { id: opened.id }).catch(() => {});
      done = true;
    },
  };
}

async function openBrowserGuide(url: string): Promise<GuideByteSource> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), GUIDE_DOWNLOAD_TIMEOUT_MS);
  const stop = () => {
    clearTimeout(timer);
    controller.abort();
  };
  try {
    const response = await fetch(url, { signal: controller.signal });
    if (response.status < 200 || response.status > 299 || !response.body) throw new Error(`HTTP ${response.status} fetching ${url}`);
    const reader = response.body.getReader();
    return {
      contentType: response.headers.get("content-type"),
      async read() {
        const { done, value } = await reader.read();
        if (done) clearTimeout(timer);
        return done ? null : value;
      },
      close: stop,
    };
  } catch (error) {
    stop();
    throw error;
  }
}

/** Starts the download of a guide; fails when the server cannot be reached or refuses it. */
export function openGuideSource(url: string): Promise<GuideByteSource> {
  return isNativeShell() ? openShellGuide(url) : openBrowserGuide(url);
}
