// The adapter interface of the media source kinds and the one record family they all answer in,
// whose field names are those of the Xtream Codes player API.

export type CatalogueType = "live" | "vod" | "series";

/** An identifier as the source gives it. */
export type ItemId = string | number;

/**
 * The source record handed to every adapter operation; adapters read only these fields. The
 * catalogue hands its playlist records, which hold null for credentials a source does not have.
 */
export interface ProviderSource {
  id?: string;
  type?: string;
  url?: string;
  username?: string | null;
  password?: string | null;
}

export type FetchStep = "categories" | "live" | "vod" | "series" | "done";

/** `progress` is 0 when the step starts and 1 when it ends; at the end, `count` items were read where known. */
export interface FetchProgress {
  step: FetchStep;
  progress: 0 | 1;
  count?: number;
}

export type FetchProgressCallback = (progress: FetchProgress) => void;

export interface ProviderCategory {
  category_id: ItemId;
  category_name?: string;
  parent_id?: unknown;
  category_count?: number;
  [field: string]: unknown;
}

export interface LiveStreamRecord {
  stream_id: ItemId;
  num?: unknown;
  name?: string;
  category_id?: ItemId;
  stream_type?: string;
  stream_icon?: string;
  epg_channel_id?: unknown;
  container_extension?: string;
  url?: string;
  [field: string]: unknown;
}

export interface VodStreamRecord {
  stream_id?: ItemId;
  name?: string;
  category_id?: ItemId;
  stream_type?: string;
  stream_icon?: string;
  cover?: string;
  backdrop_path?: unknown;
  plot?: string;
  genre?: string;
  releaseDate?: string;
  rating?: unknown;
  episode_run_time?: string;
  container_extension?: string;
  url?: string;
  [field: string]: unknown;
}

export interface SeriesRecord {
  series_id?: ItemId;
  name?: string;
  category_id?: ItemId;
  stream_type?: string;
  stream_icon?: string;
  cover?: string;
  backdrop_path?: unknown;
  plot?: string;
  genre?: string;
  releaseDate?: string;
  rating?: unknown;
  episode_run_time?: string;
  [field: string]: unknown;
}

export interface SeasonRecord {
  season_number: string | number;
  name?: string;
  episode_count?: number;
  cover?: string;
  [field: string]: unknown;
}

export interface EpisodeRecord {
  id: ItemId;
  episode_num?: unknown;
  title?: string;
  container_extension?: string;
  info?: {
    movie_image?: string;
    plot?: string;
    duration?: string;
    releasedate?: string;
    rating?: unknown;
    [field: string]: unknown;
  };
  direct_source?: string;
  [field: string]: unknown;
}

export interface SeriesInfo {
  seasons?: SeasonRecord[];
  info?: SeriesRecord;
  /** The season number as text to that season's episodes. */
  episodes: Record<string, EpisodeRecord[]>;
  [field: string]: unknown;
}

/** A film record enriched with its details; empty where the source has no such film. */
export type MovieDetails = VodStreamRecord;

export type CatalogueRecord = LiveStreamRecord | VodStreamRecord | SeriesRecord;

export interface CatalogueSection<T = CatalogueRecord> {
  categories: ProviderCategory[];
  streams: T[];
  /**
   * Set when the section is empty because the server refused it rather than listed nothing: a
   * server without the section answers so, but so does one whose rights changed, where the
   * cached section must stay.
   */
  refusal?: string;
  /**
   * Set when a full fetch could not read this section while it read others: the failure as it was
   * raised. The section is empty and the cached one must stay.
   */
  failure?: unknown;
}

export interface ProviderFetchResult {
  data: {
    live: CatalogueSection<LiveStreamRecord>;
    vod: CatalogueSection<VodStreamRecord>;
    series: CatalogueSection<SeriesRecord>;
  };
  /** The types this kind really fetched; the other sections are empty. */
  types: CatalogueType[];
}

export interface ProviderValidation {
  metadata: Record<string, unknown>;
  token?: string;
  userId?: string;
}

export interface ProviderCapabilities {
  live: boolean;
  vod: boolean;
  series: boolean;
  movieDetails: boolean;
  seriesEpisodes: boolean;
  downloads: boolean;
}

export interface StreamUrlOptions {
  allowTranscodeFallback?: boolean;
}

/** One object per source kind. An operation the kind does not have is absent; callers test for it. */
export interface ProviderAdapter {
  kind: string;
  capabilities: ProviderCapabilities;
  validate(source: ProviderSource): Promise<ProviderValidation>;
  fetchAll(source: ProviderSource, onProgress?: FetchProgressCallback): Promise<ProviderFetchResult>;
  fetchOne(source: ProviderSource, type: string, onProgress?: FetchProgressCallback): Promise<CatalogueSection>;
  fetchCategories?(source: ProviderSource, type: string): Promise<ProviderCategory[]>;
  fetchCategory?(source: ProviderSource, type: string, categoryId: ItemId): Promise<CatalogueSection>;
  getMovieDetails?(source: ProviderSource, id: ItemId): Promise<MovieDetails>;
  getSeriesInfo?(source: ProviderSource, id: ItemId): Promise<SeriesInfo>;
  getStreamUrl?(source: ProviderSource, type: string, id: ItemId, options?: StreamUrlOptions): Promise<string>;
}

export function emptySection<T = CatalogueRecord>(): CatalogueSection<T> {
  return { categories: [], streams: [] };
}
