// Where a guide's bytes come from outside the shell: the browser's own fetch, a piece at a time.
// Inside the shell the shell reads the guide itself (see guideShell.ts).

/** A whole guide download may take this long: large guides are tens of megabytes even gzipped. */
export const GUIDE_DOWNLOAD_TIMEOUT_MS = 300_000;

export interface GuideByteSource {
  /** The answer's content type, when it gave one. */
  contentType: string | null;
  /** The next piece of the body, or null at its end. */
  read(): Promise<Uint8Array | null>;
  /** Ends a download that is not read to its end. */
  close(): void;
}

/** Starts the download of a guide; fails when the server cannot be reached or refuses it. */
export async function openGuideSource(url: string): Promise<GuideByteSource> {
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
