import { clearPlaybackHistory } from "../account/localDataOwners.ts";
import { getNativeLiveDriver } from "../live/nativeLiveDriver.ts";

// What the main application takes from the live TV, films, series, watch history and source
// management parts of the front end. Parts not in this build yet keep a stand-in here until each
// arrives and its import replaces it.

export { useAppData } from "../live/useAppData.ts";
export { streamsOfCategory, withFavoritesCategory } from "../live/liveCatalogue.ts";

/** Stops the bar's native preview (the provider-issues dialog covers it). */
export function stopNativePreview(): void {
  void getNativeLiveDriver().stopPreview?.();
}

export const startWatchHistorySync = (): void => {};

/** Clears the playback state of this device; without the history sync nothing can be queued. */
export async function clearWatchHistory(): Promise<boolean> {
  clearPlaybackHistory();
  throw new Error("Watch history sync is not available in this build");
}

