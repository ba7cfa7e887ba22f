// The adapter interface of the media source kinds, as far as the page shell uses it so far. The
// clients of the five kinds add their operations and full record types here as they land.

export type CatalogueType = "live" | "vod" | "series";

/** The source record handed to every adapter operation; adapters read only these fields. */
export interface ProviderSource {
  id?: string;
  type?: string;
  url?: string;
  username?: string;
  password?: string;
}

/** A film record enriched with its details; the fields are the source's own. */
export type MovieDetails = Record<string, unknown>;

export interface SeriesInfo {
  seasons?: unknown[];
  info?: Record<string, unknown>;
  episodes: Record<string, unknown>;
}

export interface ProviderAdapter {
  kind: string;
  getMovieDetails?(source: ProviderSource, id: string | number): Promise<MovieDetails>;
  getSeriesInfo?(source: ProviderSource, id: string | number): Promise<SeriesInfo>;
}
