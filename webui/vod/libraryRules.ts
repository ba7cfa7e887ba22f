import { formatRunTime } from "../sources/formatting.ts";
import type { CatalogueItem } from "../sources/providerDb.ts";
import { text } from "../sources/recordFields.ts";

// The film library's small rules: items as the page shows them, sort modes, the stored sidebar
// state and the placeholder of a poster without art.

/** A film or series as the library pages show it. */
export interface LibraryItem extends CatalogueItem {
  itemId: string;
  title: string;
  poster?: string;
  backdrop?: string;
  year?: string;
  duration?: string;
  isHistorySnapshot?: boolean;
}

export interface MovieItem extends LibraryItem {
  movieId: string;
}

function firstNonEmpty(value: unknown): string | undefined {
  const list = Array.isArray(value) ? value : [value];
  return list.map(text).find((entry) => entry.trim() !== "");
}

export function toMovieItem(item: CatalogueItem): MovieItem {
  const name = text(item.name);
  const yearInName = /\(((?:19|20)\d{2})\)/.exec(name)?.[1];
  const yearInRelease = /(?:19|20)\d{2}/.exec(text(item.releaseDate))?.[0];
  const poster = text(item.stream_icon) || text(item.cover) || undefined;
  const movieId = text(item.stream_id) || text(item.series_id) || name;
  return {
    ...item,
    itemId: movieId,
    movieId,
    title: name.trim(),
    poster,
    backdrop: firstNonEmpty(item.backdrop_path) || text(item.cover) || text(item.stream_icon) || undefined,
    year: yearInName ?? yearInRelease,
    duration: formatRunTime(item.episode_run_time),
  };
}

export const SORT_MODES = [
  ["title_asc", "Title: A → Z"],
  ["title_desc", "Title: Z → A"],
  ["year_desc", "Year: Newest first"],
  ["year_asc", "Year: Oldest first"],
  ["rating_desc", "Rating: Highest first"],
  ["rating_asc", "Rating: Lowest first"],
  ["duration_desc", "Duration: Longest first"],
  ["duration_asc", "Duration: Shortest first"],
] as const;

export type SortMode = (typeof SORT_MODES)[number][0];

export const sortLabel = (mode: SortMode): string => SORT_MODES.find(([id]) => id === mode)?.[1] ?? "";

export function loadSortMode(key: string): SortMode {
  try {
    const stored = localStorage.getItem(key);
    return SORT_MODES.some(([id]) => id === stored) ? (stored as SortMode) : "title_asc";
  } catch {
    return "title_asc";
  }
}

export function saveSortMode(key: string, mode: SortMode): void {
  try {
    localStorage.setItem(key, mode);
  } catch {
    // The choice holds for this page only.
  }
}

const collator = new Intl.Collator(undefined, { sensitivity: "base" });

const numberIn = (value: string): number | undefined => {
  const digits = value.replace(/[^\d.]/g, "");
  const n = digits ? Number.parseFloat(digits) : NaN;
  return Number.isFinite(n) ? n : undefined;
};

const yearValue = (item: LibraryItem) => {
  const y = /(?:19|20)\d{2}/.exec(item.year ?? "")?.[0];
  return y ? Number(y) : undefined;
};
const ratingValue = (item: LibraryItem) => numberIn(text(item.rating));

export function durationMinutes(value: string | undefined): number | undefined {
  if (!value) return undefined;
  const hours = /(\d+)\s*h(?:\s*(\d+)\s*m)?/i.exec(value);
  if (hours) return Number(hours[1]) * 60 + Number(hours[2] ?? 0);
  const minutes = /(\d+)\s*m/i.exec(value);
  if (minutes) return Number(minutes[1]);
  return numberIn(value);
}

const VALUE_OF: Record<string, (item: LibraryItem) => number | undefined> = {
  year: yearValue,
  rating: ratingValue,
  duration: (item) => durationMinutes(item.duration),
};

export function sortItems<T extends LibraryItem>(items: T[], mode: SortMode): T[] {
  const byTitle = (a: T, b: T) => collator.compare(a.title, b.title);
  const [field, direction] = mode.split("_") as [string, "asc" | "desc"];
  const sign = direction === "asc" ? 1 : -1;
  if (field === "title") return [...items].sort((a, b) => sign * byTitle(a, b));
  const valueOf = VALUE_OF[field]!;
  return [...items].sort((a, b) => {
    const va = valueOf(a);
    const vb = valueOf(b);
    if (va !== undefined && vb !== undefined && va !== vb) return sign * (va - vb);
    if (va !== undefined && vb === undefined) return -1;
    if (va === undefined && vb !== undefined) return 1;
    return byTitle(a, b);
  });
}

/** The duration modes only make sense when some item of the row has a duration. */
export function offeredSortModes(items: LibraryItem[]): SortMode[] {
  const withDuration = items.some((item) => durationMinutes(item.duration) !== undefined);
  return SORT_MODES.map(([id]) => id).filter((id) => withDuration || !id.startsWith("duration"));
}

export function effectiveSortMode(mode: SortMode, items: LibraryItem[]): SortMode {
  return offeredSortModes(items).includes(mode) ? mode : "title_asc";
}

export interface LibrarySidebarState {
  selectedPlaylistId: string | null;
  selectedCategoryId: string | null;
  expandedPlaylistIds: string[];
  accordionScrollTop: number;
  focusedItemId: string | null;
  focusedItemIndex: number;
}

/** Reads the stored state; `idField` and `indexField` name the page's focus fields. */
export function loadSidebarState(key: string, idField: string, indexField: string): LibrarySidebarState | undefined {
  let raw: unknown;
  try {
    raw = JSON.parse(localStorage.getItem(key) ?? "null");
  } catch {
    return undefined;
  }
  if (!raw || typeof raw !== "object") return undefined;
  const r = raw as Record<string, unknown>;
  const textOrNull = (v: unknown) => (typeof v === "string" ? v : null);
  const index = r[indexField];
  return {
    selectedPlaylistId: textOrNull(r.selectedPlaylistId),
    selectedCategoryId: textOrNull(r.selectedCategoryId),
    expandedPlaylistIds: Array.isArray(r.expandedPlaylistIds) && r.expandedPlaylistIds.every((v) => typeof v === "string") ? (r.expandedPlaylistIds as string[]) : [],
    accordionScrollTop: typeof r.accordionScrollTop === "number" && Number.isFinite(r.accordionScrollTop) ? r.accordionScrollTop : 0,
    focusedItemId: textOrNull(r[idField]),
    focusedItemIndex: typeof index === "number" && Number.isInteger(index) && index >= 0 ? index : 0,
  };
}

export function saveSidebarState(key: string, idField: string, indexField: string, state: LibrarySidebarState): void {
  const { focusedItemId, focusedItemIndex, ...rest } = state;
  try {
    localStorage.setItem(key, JSON.stringify({ ...rest, [idField]: focusedItemId, [indexField]: focusedItemIndex }));
  } catch {
    // Only the restore on the next visit is lost.
  }
}

/** The big letters of a poster without art: a number in the title, else its first letters. */
export function placeholderText(title: string, numberRule = true): string {
  const withoutYears = title.replace(/\((?:19|20)\d{2}\)/g, " ");
  const number = numberRule ? /(?<!\d)\d{1,3}(?!\d)/.exec(withoutYears)?.[0] : undefined;
  if (number) return number;
  const word = /[\p{L}\p{N}]+/u.exec(title)?.[0];
  return (word ? word.slice(0, 2) : "TV").toUpperCase();
}

const artOf = (item: LibraryItem | undefined) => item?.backdrop || item?.poster || undefined;

/** The page's background: the open film's art, else the focused film's, else the first film
 * after the focused one with art, else any film's (`focusIndex` -1 when none is focused). */
export function heroArt(items: LibraryItem[], focusIndex: number, detail?: LibraryItem): string | undefined {
  const chosen = artOf(detail) ?? artOf(items[focusIndex]);
  if (chosen) return chosen;
  const after = items.slice(focusIndex + 1).find((item) => artOf(item));
  return artOf(after) ?? items.map(artOf).find(Boolean);
}
