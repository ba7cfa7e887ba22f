// The reduced forms in which the catalogue cache keeps fetched records: a fixed field list each,
// a field absent in the input staying absent. Film details and series plots that the lists do not
// need are fetched again by the pages.
import type { LiveStreamRecord, ProviderCategory, SeriesRecord, VodStreamRecord } from "./providerAdapter.ts";

type Fields = Record<string, unknown>;

/** A text stays; a number, a boolean or null becomes its text. */
export function asText(value: unknown): string {
  return String(value);
}

function pick(record: Fields, fields: readonly string[]): Fields {
  const kept: Fields = {};
  for (const field of fields) if (record[field] !== undefined) kept[field] = record[field];
  return kept;
}

function textWhenPresent(kept: Fields, field: string): void {
  if (kept[field] !== undefined) kept[field] = asText(kept[field]);
}

function textOrEmpty(record: Fields, field: string): string {
  const value = record[field];
  return value === undefined || value === null ? "" : asText(value);
}

const CATEGORY_FIELDS = ["category_id", "category_name", "parent_id"] as const;
const LIVE_FIELDS = [
  "stream_id", "name", "category_id", "stream_type", "stream_icon", "epg_channel_id", "added",
  "is_adult", "tv_archive", "tv_archive_duration", "url",
] as const;
const VOD_FIELDS = [
  "stream_id", "name", "category_id", "stream_type", "stream_icon", "rating", "container_extension",
  "is_adult", "added", "url",
] as const;
const SERIES_FIELDS = [
  "series_id", "name", "category_id", "cover", "plot", "cast", "director", "genre", "releaseDate",
  "backdrop_path", "episode_run_time", "rating", "is_adult", "added",
] as const;

// Names are sorted and searched as text; some providers answer a number ("1917") as one.
export function trimCategory(category: ProviderCategory): ProviderCategory {
  const kept = pick(category, CATEGORY_FIELDS);
  textWhenPresent(kept, "category_name");
  return kept as ProviderCategory;
}

export function trimLiveStream(stream: LiveStreamRecord): LiveStreamRecord {
  const kept = pick(stream, LIVE_FIELDS);
  textWhenPresent(kept, "name");
  textWhenPresent(kept, "is_adult");
  return kept as LiveStreamRecord;
}

export function trimVodStream(stream: VodStreamRecord): VodStreamRecord {
  const kept = pick(stream, VOD_FIELDS);
  textWhenPresent(kept, "name");
  kept.rating = textOrEmpty(stream, "rating");
  textWhenPresent(kept, "is_adult");
  return kept as VodStreamRecord;
}

export function trimSeries(series: SeriesRecord): SeriesRecord {
  const kept = pick(series, SERIES_FIELDS);
  textWhenPresent(kept, "name");
  kept.rating = textOrEmpty(series, "rating");
  kept.is_adult = textOrEmpty(series, "is_adult");
  return kept as SeriesRecord;
}
