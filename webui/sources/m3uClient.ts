// An M3U source: one playlist file of live channels, downloaded with the web view's own fetch and
// parsed in one pass. Channel identifiers hash what the entry is, not where it stands, so they
// survive a reordered file.
import { FNV1A_OFFSET_BASIS, fnv1aUpdate } from "./fnv1a.ts";
import {
  emptySection,
  type CatalogueSection,
  type FetchProgressCallback,
  type LiveStreamRecord,
  type ProviderAdapter,
} from "./providerAdapter.ts";

const NO_CHANNELS = "Invalid M3U playlist: no channels found.";

export interface M3uEntry {
  stream_id: string;
  name: string;
  url: string;
  category_name: string;
  stream_icon?: string;
  epg_channel_id?: string;
}

export interface M3uParseResult {
  entries: M3uEntry[];
  categories: { category_name: string; count: number }[];
}

function downloadFailure(error: unknown): Error {
  const aborted = (error as { name?: unknown } | null)?.name === "AbortError";
  return new Error(
    aborted
      ? "M3U playlist request timed out. Check the URL and try again."
      : "Cannot reach M3U playlist URL. Check the URL and try again.",
  );
}

export async function fetchM3uText(url: string, timeoutMs = 60_000): Promise<string> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    const response = await fetch(url, { signal: controller.signal }).catch((error: unknown) => {
      throw downloadFailure(error);
    });
    if (response.status < 200 || response.status > 299) {
      throw new Error(`M3U playlist returned HTTP ${response.status}. Check the URL and try again.`);
    }
    return await response.text().catch((error: unknown) => {
      throw downloadFailure(error);
    });
  } finally {
    clearTimeout(timer);
  }
}

function attribute(line: string, name: string): string {
  return (
    new RegExp(`${name}="([^"]*)"`).exec(line)?.[1] ?? new RegExp(`${name}='([^']*)'`).exec(line)?.[1] ?? ""
  );
}

function resolveEntryUrl(url: string, baseUrl: string | undefined): string {
  if (!baseUrl) return url;
  try {
    return new URL(url, baseUrl).href;
  } catch {
    return url;
  }
}

/** The URL line of the entry opened at `lines[at]`, or undefined when another entry comes first. */
function entryUrlLine(lines: string[], at: number): string | undefined {
  for (let i = at + 1; i < lines.length; i++) {
    const line = (lines[i] ?? "").trim();
    if (line.startsWith("#EXTINF")) return undefined;
    if (line === "" || line.startsWith("#")) continue;
    return line;
  }
  return undefined;
}

export function parseM3u(text: string, baseUrl?: string): M3uParseResult {
  const lines = text.split("\n").map((line) => line.replace(/\r$/, ""));
  const entries: M3uEntry[] = [];
  const counts = new Map<string, number>();
  lines.forEach((raw, at) => {
    const line = raw.trim();
    if (!line.startsWith("#EXTINF")) return;
    const urlLine = entryUrlLine(lines, at);
    if (urlLine === undefined) return;
    const url = resolveEntryUrl(urlLine, baseUrl);
    const comma = line.lastIndexOf(",");
    const name = comma === -1 ? "Unknown" : line.slice(comma + 1).trim();
    const group = attribute(line, "group-title") || "Uncategorized";
    const logo = attribute(line, "tvg-logo");
    const guideId = attribute(line, "tvg-id");
    let hash = FNV1A_OFFSET_BASIS;
    for (const part of [url, guideId, name, group]) hash = fnv1aUpdate(hash, part);
    const entry: M3uEntry = { stream_id: `m3u-${hash.toString(36)}`, name, url, category_name: group };
    if (logo) entry.stream_icon = logo;
    if (guideId) entry.epg_channel_id = guideId;
    entries.push(entry);
    counts.set(group, (counts.get(group) ?? 0) + 1);
  });
  const categories = [...counts].map(([category_name, count]) => ({ category_name, count }));
  categories.sort((a, b) => a.category_name.localeCompare(b.category_name));
  return { entries, categories };
}

async function downloadAndParse(url: string): Promise<M3uParseResult> {
  const parsed = parseM3u(await fetchM3uText(url, 60_000), url);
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
  onProgress?.({ step: "live", progress: 1 });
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
