import { useEffect, useState } from "react";
import { getCategoryPrefs } from "../sources/accountPrefs.ts";
import { getCategories } from "../sources/catalogueCache.ts";
import { fetchAndCacheCategories } from "../sources/catalogueRefresh.ts";
import type { CatalogueItem } from "../sources/providerDb.ts";
import { text } from "../sources/recordFields.ts";
import { getCategoryCounts } from "../sources/streamIndex.ts";
import { nextFrame, type CategoryEntry, type LibraryCaches } from "./libraryTypes.ts";

interface CategoryData {
  playlistId: string;
  categories: CatalogueItem[];
  counts: Record<string, number>;
}

/**
 * The selected source's categories with their counts, read once per source and kept in the
 * library's caches; a source with none fetches them from the provider first.
 */
export function useLibraryCategories(
  playlistId: string | undefined,
  type: "vod" | "series",
  caches: LibraryCaches,
  texts: { failedCategories: string },
) {
  const [categoryData, setCategoryData] = useState<CategoryData>();
  const [loadingSources, setLoadingSources] = useState<string[]>([]);
  useEffect(() => {
    if (!playlistId) return;
    const cached = caches.categories.get(playlistId);
    if (cached) {
      setCategoryData({ playlistId, ...cached });
      return;
    }
    let current = true;
    setLoadingSources((ids) => [...ids, playlistId]);
    (async () => {
      await nextFrame();
      const prefs = await getCategoryPrefs(playlistId, type);
      let categories = await getCategories(playlistId, type, prefs);
      if (categories.length === 0) {
        await fetchAndCacheCategories(playlistId, type);
        categories = await getCategories(playlistId, type, prefs);
      }
      const counts = await getCategoryCounts(playlistId, type);
      caches.categories.set(playlistId, { categories, counts });
      if (current) setCategoryData({ playlistId, categories, counts });
    })()
      .catch((error: unknown) => console.warn(texts.failedCategories, error))
      .finally(() => setLoadingSources((ids) => ids.filter((id) => id !== playlistId)));
    return () => {
      current = false;
    };
  }, [playlistId, type, caches, texts]);
  const categoriesKnown = playlistId !== undefined && categoryData?.playlistId === playlistId;
  return { categoryData: categoriesKnown ? categoryData : undefined, categoriesKnown, loadingSources };
}

/** The sidebar's list: the page's own categories, "all", then the provider's. */
export function categoryEntriesOf(categoryData: CategoryData | undefined, favorites: number, downloaded: number, allName: string): CategoryEntry[] {
  const provider = categoryData
    ? categoryData.categories.map((c) => ({
        id: text(c.category_id),
        name: text(c.category_name),
        count: categoryData.counts[text(c.category_id)],
      }))
    : [];
  return [
    { id: "my-list", name: "My list", count: favorites },
    { id: "history", name: "History" },
    { id: "downloaded", name: "Downloaded", count: downloaded },
    { id: "all", name: allName },
    ...provider,
  ];
}
