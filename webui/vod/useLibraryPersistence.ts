// What of the library outlives the page: the sidebar's open sources and scroll position, the
// chosen source and category, and the focused item, stored under the page's own key.
import { useEffect, useRef, useState } from "react";
import { saveSidebarState, type LibraryItem, type LibrarySidebarState } from "./libraryRules.ts";
import type { FocusRestore } from "./useLibraryFocusRestore.ts";
import type { LibraryConfig } from "./libraryTypes.ts";

/** The sidebar's open sources and scroll position; with none stored the selected source opens. */
export function useLibrarySidebar(stored: LibrarySidebarState | undefined, playlistId: string | undefined) {
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set(stored?.expandedPlaylistIds ?? []));
  const [sidebarScrollTop, setSidebarScrollTop] = useState(stored?.accordionScrollTop ?? 0);
  const expansionSeeded = useRef(expanded.size > 0);
  useEffect(() => {
    if (!playlistId || expansionSeeded.current) return;
    expansionSeeded.current = true;
    setExpanded(new Set([playlistId]));
  }, [playlistId]);
  return { expanded, setExpanded, sidebarScrollTop, setSidebarScrollTop };
}

/** Stores the grid's state as it changes; not while a detail is open or the stored focus is yet to come back. */
export function useSaveLibraryState(
  config: LibraryConfig,
  restore: FocusRestore,
  state: {
    view: string;
    playlistId: string | undefined;
    categoryId: string;
    focused: LibraryItem | undefined;
    focusIndex: number;
    expanded: Set<string>;
    sidebarScrollTop: number;
  },
): void {
  const { view, playlistId, categoryId, focused, focusIndex, expanded, sidebarScrollTop } = state;
  useEffect(() => {
    if (view !== "grid" || !playlistId || restore.current) return;
    saveSidebarState(config.sidebarKey, config.focusIdField, config.focusIndexField, {
      selectedPlaylistId: playlistId,
      selectedCategoryId: categoryId,
      expandedPlaylistIds: [...expanded],
      accordionScrollTop: sidebarScrollTop,
      focusedItemId: focused?.itemId ?? null,
      focusedItemIndex: focusIndex,
    });
  }, [view, playlistId, categoryId, focused, focusIndex, expanded, sidebarScrollTop]);
}
