import type { MovieDetails, ProviderSource, SeriesInfo } from "./providerAdapter.ts";
import { getProviderAdapter } from "./providerRegistry.ts";

/** The film's details from its source's adapter; a kind without details answers {}. */
export async function fetchMovieDetails(source: ProviderSource, id: string | number): Promise<MovieDetails> {
  const adapter = getProviderAdapter(source.type);
  if (!adapter?.getMovieDetails) return {};
  return adapter.getMovieDetails(source, id);
}

/** The series' seasons and episodes from its source's adapter; a kind without them answers no episodes. */
export async function fetchSeriesInfo(source: ProviderSource, id: string | number): Promise<SeriesInfo> {
  const adapter = getProviderAdapter(source.type);
  if (!adapter?.getSeriesInfo) return { episodes: {} };
  return adapter.getSeriesInfo(source, id);
}
