import { syncWatchHistory } from "../vod/watchHistorySync.ts";
import { FAVORITES_CATEGORY_ID, type CategoryLike } from "./savedAppState.ts";
import type { LiveChannel, MainAppData } from "./useMainAppState.ts";

// What the main application takes from the live TV, films, series, watch history and source
// management parts of the front end. Those parts are not in this build yet; until each arrives
// (and its import replaces the stand-in here), the main application runs with no sources, in the
// plain frame of PendingGuideLayout.

export function useAppData(): MainAppData {
  return {
    playlists: [],
    dataByPlaylist: {},
    favoritesByPlaylist: {},
    loadLiveCategoryStreams: async () => {},
    sync: () => {},
  };
}

export function withFavoritesCategory(
  categories: CategoryLike[],
  streams: LiveChannel[],
  favoriteIds: Set<string>,
): CategoryLike[] {
  const count = streams.filter((s) => favoriteIds.has(String(s.stream_id ?? s.series_id ?? ""))).length;
  return [
    { category_id: FAVORITES_CATEGORY_ID, category_name: "Favorites", category_count: count } as CategoryLike,
    ...categories.filter((c) => c.category_id !== FAVORITES_CATEGORY_ID),
  ];
}

export function streamsOfCategory(streams: LiveChannel[], categoryId: string, favoriteIds: Set<string>): LiveChannel[] {
  return categoryId === FAVORITES_CATEGORY_ID
    ? streams.filter((s) => favoriteIds.has(String(s.stream_id ?? s.series_id ?? "")))
    : streams.filter((s) => s.category_id === categoryId);
}

export const stopNativePreview = (): void => {};
export const startWatchHistorySync = (): void => {
  void syncWatchHistory().catch(() => {});
};
