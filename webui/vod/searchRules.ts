import { formatRunTime } from "../sources/formatting.ts";
import type { CatalogueItem } from "../sources/providerDb.ts";
import type { Programme } from "../sources/xmltv.ts";

// What the global search finds in one source: channels, guide programmes, films and series whose
// titles contain the query, grouped per kind in the catalogue's own order.

export type SearchKind = "channels" | "programs" | "movies" | "series";

export const SEARCH_KINDS: { kind: SearchKind; title: string; icon: string }[] = [
  { kind: "channels", title: "Channels", icon: "tv" },
  { kind: "programs", title: "Program Guide", icon: "calendar" },
  { kind: "movies", title: "Movies", icon: "film" },
  { kind: "series", title: "Shows", icon: "tv" },
];

export interface SearchSelection {
  id: string;
  type: SearchKind;
  playlistId: string;
  playlistName: string;
  title: string;
  meta?: string;
  stream?: CatalogueItem;
  channelNumber?: number;
  program?: Programme;
  categoryName?: string;
  channelName?: string;
}

export interface SearchResultItem {
  id: string;
  title: string;
  meta?: string;
  preview: SearchSelection;
}

export interface SearchResultGroup {
  playlistId: string;
  playlistName: string;
  items: SearchResultItem[];
}

export interface SourceCatalogue {
  playlistId: string;
  playlistName: string;
  live: CatalogueItem[];
  vod: CatalogueItem[];
  series: CatalogueItem[];
  /** The live page's loaded categories and channels of the source. */
  loadedCategories: { category_id?: unknown; category_name?: unknown }[];
  loadedChannels: CatalogueItem[];
  programmes: Programme[];
}

const text = (value: unknown): string => (typeof value === "string" ? value : typeof value === "number" ? String(value) : "");

export const itemKey = (item: CatalogueItem): string => text(item.stream_id) || text(item.series_id) || text(item.name);

const norm = (value: unknown) => text(value).trim().toLowerCase();
const withoutPrefix = (value: string) => value.replace(/^stream_/, "");

/** The channel a guide programme belongs to, by guide id, item key or name. */
export function matchProgrammeChannel(programme: Programme, channels: CatalogueItem[]): CatalogueItem | undefined {
  const id = norm(programme.channel_id);
  const wanted = new Set([id, withoutPrefix(id)]);
  return channels.find((channel) => {
    const key = itemKey(channel).toLowerCase();
    const candidates = [norm(channel.epg_channel_id), key, `stream_${key}`, withoutPrefix(key), norm(channel.name)];
    return candidates.some((candidate) => candidate !== "" && wanted.has(candidate));
  });
}

export function programmeTimeRange(programme: Programme): string {
  const start = new Date(programme.start * 1000).toLocaleString(undefined, {
    month: "short",
    day: "numeric",
    year: "numeric",
    hour: "numeric",
    minute: "2-digit",
  });
  const end = new Date(programme.stop * 1000).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });
  return `${start} – ${end}`;
}

function vodMeta(item: CatalogueItem, series: boolean): string | undefined {
  const name = text(item.name);
  const year = /\(((?:19|20)\d{2})\)/.exec(name)?.[1] ?? /(?:19|20)\d{2}/.exec(text(item.releaseDate))?.[0];
  let duration = formatRunTime(item.episode_run_time);
  if (series && duration && /^\d+(h\b.*|m)$/.test(duration)) duration = `${duration} episodes`;
  const meta = [year, duration, text(item.genre)].filter(Boolean).join(" • ");
  return meta || text(item.category_id) || undefined;
}

const collator = new Intl.Collator(undefined);

/** Channels of the source in name order; their position is the channel number. */
export function sortedChannels(source: SourceCatalogue): CatalogueItem[] {
  const channels = source.live.length > 0 ? source.live : source.loadedChannels;
  return [...channels].sort((a, b) => collator.compare(text(a.name), text(b.name)));
}

export function searchSource(source: SourceCatalogue, query: string): Partial<Record<SearchKind, SearchResultGroup>> {
  const { playlistId, playlistName } = source;
  const group = (items: SearchResultItem[]) => (items.length > 0 ? { playlistId, playlistName, items } : undefined);
  const base = { playlistId, playlistName };
  const categoryName = (id: unknown) =>
    text(source.loadedCategories.find((c) => text(c.category_id) === text(id))?.category_name) || text(id) || undefined;

  const channels = sortedChannels(source);
  const channelItems = channels.flatMap((channel, i): SearchResultItem[] => {
    if (!norm(channel.name).includes(query)) return [];
    const id = `channel-${playlistId}-${itemKey(channel)}`;
    const title = text(channel.name);
    const meta = categoryName(channel.category_id);
    return [{ id, title, meta, preview: { ...base, id, type: "channels", title, meta, stream: channel, channelNumber: i + 1 } }];
  });

  const seen = new Set<string>();
  const programmeItems = source.programmes.flatMap((programme): SearchResultItem[] => {
    if (!norm(programme.title).includes(query)) return [];
    const dedupe = JSON.stringify([programme.channel_id, programme.start, programme.stop, programme.title]);
    if (seen.has(dedupe)) return [];
    seen.add(dedupe);
    const channel = matchProgrammeChannel(programme, channels);
    const range = programmeTimeRange(programme);
    const channelName = channel ? text(channel.name) : undefined;
    const id = `program-${playlistId}-${programme.channel_id}-${programme.start}-${programme.stop}-${programme.title}`;
    return [
      {
        id,
        title: programme.title,
        meta: channelName ? `${range} • ${channelName}` : range,
        preview: {
          ...base,
          id,
          type: "programs",
          title: programme.title,
          meta: range,
          stream: channel,
          program: programme,
          categoryName: channel ? categoryName(channel.category_id) : undefined,
          channelName,
        },
      },
    ];
  });

  const catalogueItems = (items: CatalogueItem[], kind: "movies" | "series"): SearchResultItem[] =>
    items.flatMap((item) => {
      if (!norm(item.name).includes(query)) return [];
      const id = `${kind === "movies" ? "movie" : "series"}-${playlistId}-${itemKey(item)}`;
      const title = text(item.name);
      const meta = vodMeta(item, kind === "series");
      return [{ id, title, meta, preview: { ...base, id, type: kind, title, meta, stream: item } }];
    });

  return {
    channels: group(channelItems),
    programs: group(programmeItems),
    movies: group(catalogueItems(source.vod, "movies")),
    series: group(catalogueItems(source.series, "series")),
  };
}

/** A source's group starts open when it is short. */
export const groupStartsOpen = (group: SearchResultGroup) => group.items.length <= 5;
