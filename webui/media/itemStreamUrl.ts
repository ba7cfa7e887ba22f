import { buildLiveStreamUrl } from "./buildLiveStreamUrl.ts";
import type { CatalogueType, ProviderSource } from "../sources/providerAdapter.ts";

export interface StreamItem {
  stream_id?: string | number;
  series_id?: string | number;
  url?: string;
  container_extension?: string;
}

const KINDS_WITH_ITEM_URLS = new Set(["m3u", "jellyfin", "emby", "plex"]);

/** The URL to play for a catalogue item (for "series", an episode), or an empty text. */
export function itemStreamUrl(
  source: ProviderSource | null | undefined,
  kind: CatalogueType,
  item: StreamItem | null | undefined,
): string {
  if (!source || !item) return "";
  if (KINDS_WITH_ITEM_URLS.has(source.type ?? "") && item.url) return item.url;
  const id = item.stream_id ?? item.series_id;
  if (kind === "live") return buildLiveStreamUrl(source, `stream_${id ?? ""}`, item.url);
  if (source.type === "xstream") {
    if (!source.username || !source.password) return item.url ?? "";
    const base = (source.url ?? "").replace(/\/+$/, "");
    const path = kind === "vod" ? "movie" : "series";
    const extension = item.container_extension ? item.container_extension.toLowerCase() : "mp4";
    const segments = [source.username, source.password, String(id ?? "")].map(encodeURIComponent);
    return `${base}/${path}/${segments.join("/")}.${extension}`;
  }
  return item.url ?? "";
}
