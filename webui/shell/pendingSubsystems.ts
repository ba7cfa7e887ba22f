import { getNativeLiveDriver } from "../media/nativeLiveDriver.ts";
import { syncWatchHistory } from "../vod/watchHistorySync.ts";

// What the main application takes from the live TV, films, series, watch history and source
// management parts of the front end, gathered in one place for the application root.

export { useAppData } from "../live/useAppData.ts";
export { streamsOfCategory, withFavoritesCategory } from "../media/liveCatalogue.ts";

/** Stops the bar's native preview (the provider-issues dialog covers it). */
export function stopNativePreview(): void {
  void getNativeLiveDriver().stopPreview?.();
}

export const startWatchHistorySync = (): void => {
  void syncWatchHistory().catch(() => {});
};
