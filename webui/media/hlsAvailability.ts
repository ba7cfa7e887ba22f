// Whether an HLS stream looks reachable before the detail views offer it, and whether its
// playlist names alternative audio or captions.

export interface HlsAvailability {
  status: "available" | "unavailable" | "unknown";
  hasAudioTracks: boolean;
  hasTextTracks: boolean;
}

const PROBE_TIMEOUT_MS = 5_000;
const PROBE_CACHE_LIMIT = 64;
const UNAVAILABLE_STATUSES = new Set([401, 403, 404, 410]);

const probeCache = new Map<string, Promise<HlsAvailability>>();

const unknown = (): HlsAvailability => ({ status: "unknown", hasAudioTracks: false, hasTextTracks: false });

export function isHlsUrl(url: string): boolean {
  return /\.m3u8($|[?#])/i.test(url) || /mpegurl/i.test(url);
}

function scanPlaylist(text: string): Pick<HlsAvailability, "hasAudioTracks" | "hasTextTracks"> {
  const media = text.split(/\r?\n/).filter((line) => line.includes("#EXT-X-MEDIA:"));
  return {
    hasAudioTracks: media.some((line) => line.includes("TYPE=AUDIO")),
    hasTextTracks: media.some((line) => /TYPE=(SUBTITLES|CLOSED-CAPTIONS)/i.test(line)),
  };
}

async function probe(url: string): Promise<HlsAvailability> {
  if (!url || !isHlsUrl(url)) return unknown();
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), PROBE_TIMEOUT_MS);
  try {
    const response = await fetch(url, { signal: abort.signal });
    if (UNAVAILABLE_STATUSES.has(response.status) || response.status >= 500) {
      return { status: "unavailable", hasAudioTracks: false, hasTextTracks: false };
    }
    if (response.status < 200 || response.status > 299) return unknown();
    return { status: "available", ...scanPlaylist(await response.text()) };
  } catch {
    return unknown();
  } finally {
    clearTimeout(timer);
  }
}

export function probeHlsAvailability(url: string): Promise<HlsAvailability> {
  const cached = probeCache.get(url);
  if (cached) return cached;
  if (probeCache.size >= PROBE_CACHE_LIMIT) probeCache.delete(probeCache.keys().next().value as string);
  const running = probe(url).then((answer) => {
    // An unknown answer says nothing about the stream, so the next caller asks again.
    if (answer.status === "unknown" && probeCache.get(url) === running) probeCache.delete(url);
    return answer;
  });
  probeCache.set(url, running);
  return running;
}
