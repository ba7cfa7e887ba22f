// The main application's state that survives a restart: one local-storage record of the device.

export const SAVED_APP_STATE_KEY = "orvane_sidebar_state";
export const FAVORITES_CATEGORY_ID = "__favorites__";

export interface SectionState {
  selectedPlaylistId: string | null;
  selectedCategoryId: string | null;
}

export interface SavedAppState {
  currentPage: string;
  selectedPlaylistId: string | null;
  selectedCategoryId: string | null;
  selectedChannelId: string | null;
  expandedPlaylistIds: string[];
  accordionScrollTop: number;
  moviesSectionState: SectionState;
  seriesSectionState: SectionState;
  // Fields of other versions are carried along by every save.
  [field: string]: unknown;
}

export type SavedAppStateUpdate = Partial<Omit<SavedAppState, "moviesSectionState" | "seriesSectionState">> & {
  moviesSectionState?: Partial<SectionState>;
  seriesSectionState?: Partial<SectionState>;
};

const APP_PAGES = new Set(["epg", "search", "movies", "series", "playlists", "devices", "settings", "about"]);

export function isAppPage(page: unknown): boolean {
  return typeof page === "string" && APP_PAGES.has(page);
}

function textOrNull(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}

export function normalizeSectionState(value: unknown): SectionState {
  const fields = value && typeof value === "object" ? (value as Record<string, unknown>) : {};
  return {
    selectedPlaylistId: textOrNull(fields.selectedPlaylistId),
    selectedCategoryId: textOrNull(fields.selectedCategoryId),
  };
}

export function defaultSavedAppState(): SavedAppState {
  return {
    currentPage: "epg",
    selectedPlaylistId: null,
    selectedCategoryId: null,
    selectedChannelId: null,
    expandedPlaylistIds: [],
    accordionScrollTop: 0,
    moviesSectionState: normalizeSectionState(null),
    seriesSectionState: normalizeSectionState(null),
  };
}

export function readSavedAppState(): SavedAppState {
  try {
    const text = localStorage.getItem(SAVED_APP_STATE_KEY);
    if (!text) return defaultSavedAppState();
    const stored = JSON.parse(text) as Record<string, unknown>;
    if (!stored || typeof stored !== "object") return defaultSavedAppState();
    const state = { ...defaultSavedAppState(), ...stored } as SavedAppState;
    state.currentPage = (stored.currentPage ?? "epg") as string;
    state.selectedChannelId = textOrNull(stored.selectedChannelId);
    state.expandedPlaylistIds = Array.isArray(stored.expandedPlaylistIds) ? stored.expandedPlaylistIds : [];
    state.accordionScrollTop = typeof stored.accordionScrollTop === "number" ? stored.accordionScrollTop : 0;
    state.moviesSectionState = normalizeSectionState(stored.moviesSectionState);
    state.seriesSectionState = normalizeSectionState(stored.seriesSectionState);
    return state;
  } catch {
    return defaultSavedAppState();
  }
}

/** Merges a partial record into the stored one; the section states merge field by field. */
export function saveAppState(update: SavedAppStateUpdate): void {
  const current = readSavedAppState();
  const next = {
    ...current,
    ...update,
    moviesSectionState: { ...current.moviesSectionState, ...update.moviesSectionState },
    seriesSectionState: { ...current.seriesSectionState, ...update.seriesSectionState },
  };
  try {
    localStorage.setItem(SAVED_APP_STATE_KEY, JSON.stringify(next));
  } catch {
    // Storage full or unavailable: the application runs on its in-memory state.
  }
}

export function clearSavedAppState(): void {
  try {
    localStorage.removeItem(SAVED_APP_STATE_KEY);
  } catch {
    // Nothing stored where there is no storage.
  }
}

export interface CategoryLike {
  category_id: string;
}

export function firstRealCategoryId(categories: readonly CategoryLike[]): string | null {
  return (categories.find((c) => c.category_id !== FAVORITES_CATEGORY_ID) ?? categories[0])?.category_id ?? null;
}

/** The saved record checked against the sources there are now and the category lists loaded so far. */
export function restoreAppState(
  saved: SavedAppState,
  sourceIds: readonly string[],
  categoriesBySource: ReadonlyMap<string, readonly CategoryLike[]>,
): SavedAppState {
  try {
    const currentPage = isAppPage(saved.currentPage) ? saved.currentPage : "epg";
    const selectedPlaylistId =
      saved.selectedPlaylistId !== null && sourceIds.includes(saved.selectedPlaylistId)
        ? saved.selectedPlaylistId
        : (sourceIds[0] ?? null);
    let selectedCategoryId: string | null = selectedPlaylistId === null ? null : (saved.selectedCategoryId ?? null);
    const categories = selectedPlaylistId === null ? undefined : categoriesBySource.get(selectedPlaylistId);
    if (categories && categories.length > 0) {
      const known =
        selectedCategoryId === FAVORITES_CATEGORY_ID || categories.some((c) => c.category_id === selectedCategoryId);
      if (!selectedCategoryId || !known) selectedCategoryId = firstRealCategoryId(categories);
    }
    return {
      ...saved,
      currentPage,
      selectedPlaylistId,
      selectedCategoryId,
      expandedPlaylistIds: saved.expandedPlaylistIds.filter((id) => sourceIds.includes(id)),
      moviesSectionState: normalizeSectionState(saved.moviesSectionState),
      seriesSectionState: normalizeSectionState(saved.seriesSectionState),
      selectedChannelId: textOrNull(saved.selectedChannelId),
      accordionScrollTop: 0,
    };
  } catch {
    return defaultSavedAppState();
  }
}
