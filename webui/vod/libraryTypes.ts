// What the library grid's pieces share: the page's props, the films-or-series configuration, the
// process-lifetime caches and what the page hands its detail view.
import type { RefObject } from "react";
import type { Playlist } from "../sources/catalogueCache.ts";
import type { CatalogueItem } from "../sources/providerDb.ts";
import type { LibraryItem } from "./libraryRules.ts";
import type { useDownloads } from "./useDownloads.ts";

export interface LibraryPageProps {
  playlists: Playlist[];
  mode?: "dpad" | "mouse";
  onPageChange?: (page: string) => void;
  embedded?: boolean;
  onCategorySelect?: (playlistId: string, categoryId: string) => void;
  onRequestCloseSidebars?: () => void;
  onRequestOpenMainSidebar?: () => void;
  sectionState?: { selectedPlaylistId?: string | null; selectedCategoryId?: string | null };
  initialDetail?: { playlistId: string; stream: CatalogueItem; details?: CatalogueItem };
  onInitialDetailBack?: () => void;
}

/** The categories the page makes itself, beside "all" and the provider's. */
export const SPECIAL = new Set(["my-list", "history", "downloaded"]);
/** Posters in one row of the remote's grid. */
export const ROW = 7;

export interface CategoryEntry {
  id: string;
  name: string;
  count?: number;
}

/** Process-lifetime caches of one library: the first page of "all" and the category lists. */
export interface LibraryCaches {
  firstPage: Map<string, { items: CatalogueItem[]; favorites: Set<string> }>;
  categories: Map<string, { categories: CatalogueItem[]; counts: Record<string, number> }>;
}

/** What differs between the films and the series library. */
export interface LibraryConfig {
  type: "vod" | "series";
  testId: string;
  mouseClass: string;
  toItem: (item: CatalogueItem) => LibraryItem;
  sortKey: string;
  sidebarKey: string;
  focusIdField: string;
  focusIndexField: string;
  caches: LibraryCaches;
  placeholderLabel: string;
  placeholderNumbers: boolean;
  texts: {
    all: string;
    heading: string;
    one: string;
    many: string;
    choose: string;
    preparing: string;
    empty: string;
    navLabel: string;
    failedDetect: string;
    failedCategories: string;
    failedCache: string;
    failedPage: string;
    failedMore: string;
  };
}

export function newLibraryCaches(): LibraryCaches {
  return { firstPage: new Map(), categories: new Map() };
}

export function resetLibraryCache(caches: LibraryCaches, sidebarKey: string): void {
  caches.firstPage.clear();
  caches.categories.clear();
  try {
    localStorage.removeItem(sidebarKey);
  } catch {
    // Nothing stored is the same as nothing readable.
  }
}

/** What the page hands its detail view. */
export interface LibraryDetailArgs {
  item: LibraryItem;
  source: Playlist;
  favorites: Set<string>;
  onFavoritesChange: (ids: Set<string>) => void;
  downloads: ReturnType<typeof useDownloads>;
  actionsRef: RefObject<HTMLDivElement | null>;
  focusedAction: number;
  inHistory: boolean;
  onHistoryChange: () => void;
  onPlayerChange: (open: boolean) => void;
  playerOpen: boolean;
  onBack: () => void;
}


export const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
