import { useCallback, useEffect, useRef, useState } from "react";
import { fetchAndCacheCategory } from "../sources/catalogueRefresh.ts";
import { getFavoriteIds } from "../sources/favorites.ts";
import type { CatalogueItem } from "../sources/providerDb.ts";
import { getCachedStreams, getStreamPage } from "../sources/streamIndex.ts";
import type { LibraryItem } from "./libraryRules.ts";
import { SPECIAL, nextFrame, type LibraryConfig } from "./libraryTypes.ts";

interface RowState {
  key: string;
  items: LibraryItem[];
  loaded: number;
  total?: number;
  hasMore: boolean;
  emptyCategoryFetched?: CatalogueItem[];
}

/**
 * The row of one source and category: its first page, then more on demand. Each choice of source
 * or category starts a generation; an answer of an older one is dropped. The source's favourites
 * are read again with each generation.
 */
export function useLibraryRow(
  playlistId: string | undefined,
  categoryId: string,
  categoriesKnown: boolean,
  pageSize: number,
  config: LibraryConfig,
  onFavorites: (ids: Set<string>) => void,
) {
  const { type, caches, texts } = config;
  const [row, setRow] = useState<RowState>({ key: "", items: [], loaded: 0, hasMore: false });
  const [rowLoading, setRowLoading] = useState(false);
  const generation = useRef(0);
  const rowKey = `${playlistId ?? ""}|${categoryId}`;
  // Only a provider category waits for the category list; "all" and the special ones read at once.
  const waitsForCategories = !SPECIAL.has(categoryId) && categoryId !== "all" && !categoriesKnown;
  useEffect(() => {
    const gen = ++generation.current;
    if (!playlistId) return;
    const stale = () => gen !== generation.current;
    const isProvider = !SPECIAL.has(categoryId) && categoryId !== "all";
    void getFavoriteIds(playlistId, type).then((ids) => !stale() && onFavorites(ids));
    if (waitsForCategories) return;
    const key = rowKey;
    (async () => {
      if (categoryId === "all") {
        const cached = caches.firstPage.get(playlistId);
        if (cached && cached.items.length >= pageSize) {
          setRow({ key, items: cached.items.map(config.toItem), loaded: cached.items.length, hasMore: true });
        } else {
          setRow((r) => (r.key === key ? r : { key, items: [], loaded: 0, hasMore: false }));
          setRowLoading(true);
        }
      } else setRowLoading(true);
      await nextFrame();
      if (stale()) return;
      if (SPECIAL.has(categoryId)) {
        const all = await getCachedStreams(playlistId, type);
        if (!stale()) setRow({ key, items: all.map(config.toItem), loaded: all.length, total: all.length, hasMore: false });
        return;
      }
      const page = await getStreamPage(playlistId, type, { categoryId: isProvider ? categoryId : undefined, offset: 0, limit: pageSize });
      if (stale()) return;
      if (categoryId === "all") {
        caches.firstPage.set(playlistId, { items: page.streams, favorites: await getFavoriteIds(playlistId, type) });
      }
      if (isProvider && page.streams.length === 0) {
        const fetched = await fetchAndCacheCategory(playlistId, type, categoryId);
        if (stale()) return;
        setRow({
          key,
          items: fetched.slice(0, pageSize).map(config.toItem),
          loaded: Math.min(pageSize, fetched.length),
          total: fetched.length,
          hasMore: fetched.length > pageSize,
          emptyCategoryFetched: fetched,
        });
        return;
      }
      setRow({ key, items: page.streams.map(config.toItem), loaded: page.streams.length, total: page.total ?? undefined, hasMore: page.hasMore });
    })()
      .catch((error: unknown) => console.warn(categoryId === "all" ? texts.failedCache : texts.failedPage, error))
      .finally(() => !stale() && setRowLoading(false));
  }, [playlistId, categoryId, waitsForCategories, pageSize, rowKey, type, caches, config, texts]);

  const loadingMore = useRef(false);
  const loadMore = useCallback(async () => {
    if (!playlistId || loadingMore.current || row.key !== rowKey || !row.hasMore) return;
    if (SPECIAL.has(categoryId)) return;
    const gen = generation.current;
    loadingMore.current = true;
    try {
      const isProvider = categoryId !== "all";
      let streams: CatalogueItem[];
      let hasMore: boolean;
      let total = row.total;
      if (row.emptyCategoryFetched) {
        streams = row.emptyCategoryFetched.slice(row.loaded, row.loaded + pageSize);
        hasMore = row.loaded + streams.length < row.emptyCategoryFetched.length;
      } else {
        const page = await getStreamPage(playlistId, type, { categoryId: isProvider ? categoryId : undefined, offset: row.loaded, limit: pageSize });
        streams = page.streams;
        hasMore = page.hasMore;
        if (!isProvider) total = page.total ?? total;
      }
      if (gen !== generation.current) return;
      setRow((r) => ({ ...r, items: [...r.items, ...streams.map(config.toItem)], loaded: r.loaded + streams.length, total, hasMore }));
    } catch (error) {
      console.warn(texts.failedMore, error);
    } finally {
      loadingMore.current = false;
    }
  }, [playlistId, categoryId, row, rowKey, pageSize, type, config, texts]);

  return { row, rowKey, rowItems: row.key === rowKey ? row.items : [], rowLoading, loadMore };
}
