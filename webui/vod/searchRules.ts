import { formatRunTime } from "../sources/formatting.ts";
import type { CatalogueItem } from "../sources/providerDb.ts";
import type { Programme } from "../sources/xmltv.ts";
import { text } from "../sources/recordFields.ts";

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

/** One source's results of one kind; an item is made only when something shows it. */
export interface SearchResultGroup {
  playlistId: string;
  playlistName: string;
  count: number;
  itemAt(index: number): SearchResultItem;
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

export const itemKey = (item: CatalogueItem): string => text(item.stream_id) || text(item.series_id) || text(item.name);

const norm = (value: unknown) => text(value).trim().toLowerCase();
const withoutPrefix = (value: string) => value.replace(/^stream_/, "");

/**
 * Finds the channel of a guide programme by guide id, item key or name: the first channel in
 * `channels` with a matching name for it. The names are indexed once, so a guide of any size is
 * matched in one pass.
 */
export function programmeChannelFinder(channels: CatalogueItem[]): (programme: Programme) => CatalogueItem | undefined {
  const firstByName = new Map<string, number>();
  channels.forEach((channel, index) => {
    const key = itemKey(channel).toLowerCase();
    for (const name of [norm(channel.epg_channel_id), key, `stream_${key}`, withoutPrefix(key), norm(channel.name)]) {
      if (name !== "" && !firstByName.has(name)) firstByName.set(name, index);
    }
  });
  return (programme) => {
    const id = norm(programme.channel_id);
    const found = [firstByName.get(id), firstByName.get(withoutPrefix(id))].filter((index) => index !== undefined);
    return found.length > 0 ? channels[Math.min(...found)] : undefined;
  };
}

const DAY_AND_TIME = new Intl.DateTimeFormat(undefined, { month: "short", day: "numeric", year: "numeric", hour: "numeric", minute: "2-digit" });
const TIME = new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" });

/** Formats guide times through shared formatters, each distinct time once: guides repeat slot times. */
function programmeTimeFormatter(): (programme: Programme) => string {
  const starts = new Map<number, string>();
  const stops = new Map<number, string>();
  const once = (memo: Map<number, string>, seconds: number, format: Intl.DateTimeFormat) => {
    let formatted = memo.get(seconds);
    if (formatted === undefined) memo.set(seconds, (formatted = format.format(new Date(seconds * 1000))));
    return formatted;
  };
  return (programme) => `${once(starts, programme.start, DAY_AND_TIME)} – ${once(stops, programme.stop, TIME)}`;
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

/** A source made ready for searching: the catalogue's names lowered, guide repeats dropped. */
export interface PreparedSource {
  source: SourceCatalogue;
  channels: CatalogueItem[];
  channelNames: string[];
  programmes: Programme[];
  programmeTitles: string[];
  vodNames: string[];
  seriesNames: string[];
}

/** Work in slices of this many items, with a pause between, so that the page keeps answering. */
const SLICE = 20_000;

async function sliced<T>(items: T[], visit: (item: T) => void, pause: () => Promise<void>): Promise<void> {
  for (let start = 0; start < items.length; start += SLICE) {
    if (start > 0) await pause();
    const end = Math.min(items.length, start + SLICE);
    for (let i = start; i < end; i++) visit(items[i]!);
  }
}

const lowered = async (items: CatalogueItem[], pause: () => Promise<void>) => {
  const names: string[] = [];
  await sliced(items, (item) => names.push(norm(item.name)), pause);
  return names;
};

export async function prepareSource(source: SourceCatalogue, pause: () => Promise<void> = async () => {}): Promise<PreparedSource> {
  const channels = sortedChannels(source);
  const seen = new Set<string>();
  const programmes: Programme[] = [];
  const programmeTitles: string[] = [];
  await sliced(
    source.programmes,
    (programme) => {
      const repeat = `${programme.channel_id}\u0000${programme.start}\u0000${programme.stop}\u0000${programme.title}`;
      if (seen.has(repeat)) return;
      seen.add(repeat);
      programmes.push(programme);
      programmeTitles.push(norm(programme.title));
    },
    pause,
  );
  return {
    source,
    channels,
    channelNames: await lowered(channels, pause),
    programmes,
    programmeTitles,
    vodNames: await lowered(source.vod, pause),
    seriesNames: await lowered(source.series, pause),
  };
}

function matching(names: string[], query: string): number[] {
  const found: number[] = [];
  for (let i = 0; i < names.length; i++) if (names[i]!.includes(query)) found.push(i);
  return found;
}

export function searchSource(prepared: PreparedSource, query: string): Partial<Record<SearchKind, SearchResultGroup>> {
  const { source, channels } = prepared;
  const { playlistId, playlistName } = source;
  const base = { playlistId, playlistName };
  const group = (found: number[], make: (index: number) => SearchResultItem): SearchResultGroup | undefined => {
    if (found.length === 0) return undefined;
    const made: SearchResultItem[] = [];
    return { ...base, count: found.length, itemAt: (i) => (made[i] ??= make(found[i]!)) };
  };
  const categories = new Map<string, string>();
  for (const category of source.loadedCategories) {
    const id = text(category.category_id);
    if (!categories.has(id)) categories.set(id, text(category.category_name));
  }
  const categoryName = (id: unknown) => categories.get(text(id)) || text(id) || undefined;
  const channelOf = programmeChannelFinder(channels);
  const timeRange = programmeTimeFormatter();

  const channelItem = (index: number): SearchResultItem => {
    const channel = channels[index]!;
    const id = `channel-${playlistId}-${itemKey(channel)}`;
    const title = text(channel.name);
    const meta = categoryName(channel.category_id);
    return { id, title, meta, preview: { ...base, id, type: "channels", title, meta, stream: channel, channelNumber: index + 1 } };
  };

  const programmeItem = (index: number): SearchResultItem => {
    const programme = prepared.programmes[index]!;
    const channel = channelOf(programme);
    const range = timeRange(programme);
    const channelName = channel ? text(channel.name) : undefined;
    const id = `program-${playlistId}-${programme.channel_id}-${programme.start}-${programme.stop}-${programme.title}`;
    return {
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
    };
  };

  const catalogueItem = (items: CatalogueItem[], kind: "movies" | "series") => (index: number): SearchResultItem => {
    const item = items[index]!;
    const id = `${kind === "movies" ? "movie" : "series"}-${playlistId}-${itemKey(item)}`;
    const title = text(item.name);
    const meta = vodMeta(item, kind === "series");
    return { id, title, meta, preview: { ...base, id, type: kind, title, meta, stream: item } };
  };

  return {
    channels: group(matching(prepared.channelNames, query), channelItem),
    programs: group(matching(prepared.programmeTitles, query), programmeItem),
    movies: group(matching(prepared.vodNames, query), catalogueItem(source.vod, "movies")),
    series: group(matching(prepared.seriesNames, query), catalogueItem(source.series, "series")),
  };
}

/** A source's group starts open when it is short. */
export const groupStartsOpen = (group: SearchResultGroup) => group.count <= 5;

/** The chosen channel as the live players take it. */
export function liveChannel(selection: SearchSelection) {
  const stream = selection.stream ?? {};
  const key = itemKey(stream);
  return {
    id: key.startsWith("stream_") ? key : `stream_${key}`,
    name: text(stream.name),
    streamIcon: text(stream.stream_icon) || undefined,
    number: selection.channelNumber,
    url: text(stream.url) || undefined,
  };
}

/** The guide entry running now on the chosen channel. */
export function currentProgramme(selection: SearchSelection | undefined, programmes: Programme[] | undefined, nowSeconds: number): Programme | undefined {
  if (selection?.type !== "channels" || !selection.stream) return undefined;
  const channelOf = programmeChannelFinder([selection.stream]);
  return programmes?.find((p) => p.start <= nowSeconds && nowSeconds < p.stop && channelOf(p));
}
