// An M3U source: one playlist file of live channels. Inside the shell it downloads through the
// native fetch, because the page's origin gets no answer from servers that send no CORS header (as
// most playlist servers do); elsewhere through the browser's own fetch.
import { failureText } from "./mediaServerRequest.ts";
import type { M3uParseResult } from "./m3uParse.ts";
import { parseM3uOffThread } from "./m3uParseOffThread.ts";
import {
  emptySection,
  type CatalogueSection,
  type FetchProgressCallback,
  type LiveStreamRecord,
  type ProviderAdapter,
} from "./providerAdapter.ts";
import { fetchText, isNativeShell } from "./requestLayer.ts";

const NO_CHANNELS = "Invalid M3U playlist: no channels found.";
const TIMED_OUT = "M3U playlist request timed out. Check the URL and try again.";
const UNREACHABLE = "Cannot reach M3U playlist URL. Check the URL and try again.";
const TOO_LARGE = "M3U playlist is too large to download (the limit is 100 MiB).";

const httpFailure = (status: number | string) => new Error(`M3U playlist returned HTTP ${status}. Check the URL and try again.`);

function downloadFailure(error: unknown): Error {
  const aborted = (error as { name?: unknown } | null)?.name === "AbortError";
  return new Error(aborted ? TIMED_OUT : UNREACHABLE);
}

/** The playlist's own text for a failure of the native command. */
function nativeFailure(text: string): Error {
  const status = /^HTTP (\d{3})\b/.exec(text)?.[1];
  if (status !== undefined) return httpFailure(status);
  if (text.includes("too large")) return new Error(TOO_LARGE);
  if (text.includes("timed out")) return new Error(TIMED_OUT);
  return new Error(UNREACHABLE);
}

export async function fetchM3uText(url: string, timeoutMs = 60_000): Promise<string> {
  if (isNativeShell()) {
    return fetchText(url, undefined, timeoutMs).catch((error: unknown) => {
      throw nativeFailure(failureText(error));
    });
  }
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    const response = await fetch(url, { signal: controller.signal }).catch((error: unknown) => {
      throw downloadFailure(error);
    });
    if (response.status < 200 || response.status > 299) throw httpFailure(response.status);
    return await response.text().catch((error: unknown) => {
      throw downloadFailure(error);
    });
  } finally {
    clearTimeout(timer);
  }
}

async function downloadAndParse(url: string): Promise<M3uParseResult> {
  const parsed = await parseM3uOffThread(await fetchM3uText(url, 60_000), url);
  if (parsed.entries.length === 0) throw new Error(NO_CHANNELS);
  return parsed;
}

export async function fetchM3uLive(url: string, onProgress?: FetchProgressCallback): Promise<CatalogueSection<LiveStreamRecord>> {
  onProgress?.({ step: "categories", progress: 0 });
  const { entries, categories } = await downloadAndParse(url);
  onProgress?.({ step: "categories", progress: 1 });
  onProgress?.({ step: "live", progress: 0 });
  const section = {
    categories: categories.map(({ category_name }) => ({ category_id: category_name, category_name })),
    streams: entries.map((entry) => {
      const stream: LiveStreamRecord = { num: entry.stream_id, name: entry.name, stream_type: "live", stream_id: entry.stream_id };
      if (entry.stream_icon !== undefined) stream.stream_icon = entry.stream_icon;
      if (entry.epg_channel_id !== undefined) stream.epg_channel_id = entry.epg_channel_id;
      stream.category_id = entry.category_name;
      stream.url = entry.url;
      return stream;
    }),
  };
  onProgress?.({ step: "live", progress: 1, count: section.streams.length });
  onProgress?.({ step: "done", progress: 1 });
  return section;
}

export async function validateM3u(url: string): Promise<{ channels: number; categories: number | null }> {
  const { entries, categories } = await downloadAndParse(url);
  return { channels: entries.length, categories: categories.length || null };
}

export const m3uAdapter: ProviderAdapter = {
  kind: "m3u",
  capabilities: { live: true, vod: false, series: false, movieDetails: false, seriesEpisodes: false, downloads: false },

  async validate(source) {
    return { metadata: { ...(await validateM3u(source.url ?? "")) } };
  },

  async fetchAll(source, onProgress) {
    const live = await fetchM3uLive(source.url ?? "", onProgress);
    return { data: { live, vod: emptySection(), series: emptySection() }, types: ["live"] };
  },

  async fetchOne(source, type, onProgress) {
    if (type === "vod" || type === "series") return emptySection();
    return fetchM3uLive(source.url ?? "", onProgress);
  },
};
