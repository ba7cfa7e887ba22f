import { isFavoritesCategory } from "../media/liveCatalogue.ts";

// The guide page's own words for what it cannot show yet: a failed playlist, work still running,
// a playlist without a guide.

export const unreachableText = (name: string | undefined) =>
  `${name || "Selected playlist"} is unreachable. Check Xstream URL, username, password, or network, then reopen or refresh.`;

export interface GuideState {
  playlistName: string | undefined;
  error: string | null | undefined;
  taskCount: number;
  hasGuideUrl: boolean;
  /** Why the last load of the guide failed, while the page has none of its programmes to show. */
  guideError?: string;
}

/** What the now-playing panel says when the focused channel has no programme to describe. */
export function guideStatusText({ playlistName, error, taskCount, hasGuideUrl, guideError }: GuideState): string {
  if (error) return unreachableText(playlistName);
  if (taskCount > 0) return `Preparing guide and channel list${taskCount > 1 ? ", syncing additional playlists" : ""}.`;
  if (hasGuideUrl && guideError) return guideError;
  if (hasGuideUrl) return "Guide is temporarily empty. This usually clears after the playlist sync finishes and caches are loaded.";
  return "This playlist has no TV guide configured.";
}

/** The guide status card shown while the category has channels but no schedule. */
export function emptyGuideTexts({
  taskCount,
  hasGuideUrl,
  guideError,
}: Pick<GuideState, "taskCount" | "hasGuideUrl" | "guideError">): { title: string; detail: string } {
  if (taskCount > 0)
    return {
      title: "Preparing TV guide",
      detail: "First sync can take a few minutes while channels and schedules are cached on this device. Playback may feel slower during this work.",
    };
  if (hasGuideUrl)
    return {
      title: "TV guide not ready",
      detail: guideError ?? "No schedule data is cached for this playlist yet. Use Update guide from Playlists if this does not clear.",
    };
  return { title: "No TV guide configured", detail: "Channels can still play, but this playlist needs an XMLTV guide URL for program listings." };
}

export interface ChannelListState {
  playlistCount: number;
  playlistName: string | undefined;
  error: string | null | undefined;
  loading: boolean;
  categoryId: string | null;
}

/** What stands in place of the grid while the category shows no channels. */
export function channelListMessage({ playlistCount, playlistName, error, loading, categoryId }: ChannelListState): string {
  if (playlistCount === 0) return "No playlists configured. Add one in the web portal.";
  if (error) return unreachableText(playlistName);
  if (loading) return "Loading channels for selected category...";
  if (isFavoritesCategory(categoryId)) return "No favorites";
  return "Select a category to view channels.";
}
