import type { CatalogueType } from "../sources/providerAdapter.ts";
import { resetMoviesCache } from "./MoviesPage.tsx";
import { resetSeriesCache } from "./SeriesPage.tsx";

/** After a source's categories of one type changed, the library of that type forgets its lists. */
export function resetLibraryCachesFor(type: CatalogueType): void {
  if (type === "vod") resetMoviesCache();
  else if (type === "series") resetSeriesCache();
}
