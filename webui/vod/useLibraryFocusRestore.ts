import { useEffect, useRef, type MutableRefObject } from "react";
import type { LibraryItem, LibrarySidebarState } from "./libraryRules.ts";

export type FocusRestore = MutableRefObject<{ id?: string | null; index: number } | undefined>;

/** The focus stored with the sidebar, to come back once, unless a detail opens the page. */
export function useStoredFocus(stored: LibrarySidebarState | undefined, openedOnDetail: boolean): FocusRestore {
  return useRef(
    !openedOnDetail && stored?.selectedPlaylistId && stored.selectedCategoryId
      ? { id: stored.focusedItemId, index: stored.focusedItemIndex }
      : undefined,
  );
}

/**
 * The stored focus comes back once, when the stored category's items arrive, loading further
 * pages until the stored item or index is among them; any other choice of item drops it.
 */
export function useLibraryFocusRestore(
  restore: FocusRestore,
  stored: LibrarySidebarState | undefined,
  row: { key: string; hasMore: boolean },
  rowKey: string,
  shownItems: LibraryItem[],
  loadMore: () => Promise<void>,
  setFocusIndex: (index: number) => void,
): void {
  useEffect(() => {
    const wanted = restore.current;
    if (!wanted || row.key !== rowKey || shownItems.length === 0) return;
    if (rowKey !== `${stored?.selectedPlaylistId}|${stored?.selectedCategoryId}`) {
      restore.current = undefined;
      return;
    }
    const found = wanted.id ? shownItems.findIndex((item) => item.itemId === wanted.id) : -1;
    if (found < 0 && shownItems.length <= wanted.index && row.hasMore) {
      void loadMore();
      return;
    }
    restore.current = undefined;
    setFocusIndex(found >= 0 ? found : Math.min(wanted.index, shownItems.length - 1));
  }, [row.key, rowKey, shownItems, row.hasMore, loadMore]);
}
