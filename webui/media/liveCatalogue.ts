// The favourites pseudo-category and the device's list of recently watched channels.
import { FAVORITES_CATEGORY_ID } from "../sources/savedAppState.ts";

export { FAVORITES_CATEGORY_ID };

export interface LiveCategory {
  category_id: string;
  category_name: string;
  category_count?: number | null;
  [field: string]: unknown;
}

export interface LiveStream {
  stream_id?: string | number;
  series_id?: string | number;
  id?: string | number;
  name?: string;
  stream_icon?: string;
  url?: string;
  epg_channel_id?: string;
  category_id?: string;
  [field: string]: unknown;
}

const present = (value: unknown): boolean => value !== undefined && value !== null && value !== "";

export function isFavoritesCategory(id: string | null | undefined): boolean {
  return id === FAVORITES_CATEGORY_ID;
}

export function favoriteIdOf(item: LiveStream | null | undefined): string {
  if (!item) return "";
  if (present(item.stream_id)) return String(item.stream_id);
  if (present(item.series_id)) return String(item.series_id);
  return "";
}

export function channelItemId(item: { stream_id?: unknown; series_id?: unknown; id?: unknown } | null | undefined): string {
  if (!item) return "";
  const raw = present(item.stream_id) ? item.stream_id : present(item.series_id) ? item.series_id : item.id;
  return present(raw) ? String(raw).replace(/^stream_/, "") : "";
}

export function withFavoritesCategory(
  categories: LiveCategory[],
  streams: LiveStream[],
  favoriteIds: Set<string>,
): LiveCategory[] {
  const count = streams.filter((s) => favoriteIds.has(favoriteIdOf(s))).length;
  return [
    { category_id: FAVORITES_CATEGORY_ID, category_name: "Favorites", category_count: count },
    ...categories.filter((c) => c.category_id !== FAVORITES_CATEGORY_ID),
  ];
}

export function streamsOfCategory(streams: LiveStream[], categoryId: string, favoriteIds: Set<string>): LiveStream[] {
  return isFavoritesCategory(categoryId)
    ? streams.filter((s) => favoriteIds.has(favoriteIdOf(s)))
    : streams.filter((s) => String(s.category_id ?? "") === String(categoryId));
}

// Channel history: the last 20 channels per playlist, newest first.

const HISTORY_KEY = "orvane_live_channel_history";
const HISTORY_LIMIT = 20;

export interface ChannelHistoryEntry {
  playlistId: string;
  channelId: string;
  name: string;
  number?: string;
  streamIcon?: string;
  categoryId?: string;
  lastPlayedAt: string;
}

export interface PlayedChannel {
  channelId: string;
  name: string;
  number?: string;
  streamIcon?: string;
  categoryId?: string;
}

type HistoryStore = Record<string, ChannelHistoryEntry[]>;

function readHistory(): HistoryStore {
  try {
    const parsed = JSON.parse(localStorage.getItem(HISTORY_KEY) ?? "{}") as unknown;
    if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) return {};
    const store: HistoryStore = {};
    for (const [id, list] of Object.entries(parsed as Record<string, unknown>)) if (Array.isArray(list)) store[id] = list;
    return store;
  } catch {
    return {};
  }
}

function writeHistory(store: HistoryStore): void {
  try {
    localStorage.setItem(HISTORY_KEY, JSON.stringify(store));
  } catch {
    // Without local storage the history is simply not kept.
  }
}

export function recentChannels(): ChannelHistoryEntry[] {
  return Object.values(readHistory())
    .flat()
    .sort((a, b) => Date.parse(b.lastPlayedAt) - Date.parse(a.lastPlayedAt))
    .slice(0, HISTORY_LIMIT);
}

export function recordChannelPlay(playlistId: string, channel: PlayedChannel): ChannelHistoryEntry[] {
  const store = readHistory();
  const entry: ChannelHistoryEntry = { playlistId, ...channel, lastPlayedAt: new Date().toISOString() };
  const list = [entry, ...(store[playlistId] ?? []).filter((e) => e.channelId !== channel.channelId)].slice(0, HISTORY_LIMIT);
  store[playlistId] = list;
  writeHistory(store);
  return list;
}

export function clearChannelHistory(): void {
  try {
    localStorage.removeItem(HISTORY_KEY);
  } catch {
    // Nothing to clear without local storage.
  }
}
