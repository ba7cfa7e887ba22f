import { getEpisodeState, recordPlaybackProgress } from "../media/playbackState.ts";
import { getDisplayPrefs } from "../sources/accountPrefs.ts";
import type { Playlist } from "../sources/catalogueCache.ts";
import { getProviderAdapter } from "../sources/providerRegistry.ts";
import { VideoPlayer, type VideoPlayerProps } from "./VideoPlayer.tsx";
import { recordWatchHistory, syncWatchHistory } from "./watchHistorySync.ts";

interface TitlePlayerProps extends Omit<VideoPlayerProps, "embedded" | "onProgress" | "onPlaybackError" | "onFailure"> {
  source: Playlist;
  /** The film, or the series with the episode being played as its child. */
  entry: { type: "vod" | "series"; itemId: string; childId?: string };
  onHistoryChange: () => void;
}

/**
 * A film or an episode played from its detail view: its progress goes to the playback records and
 * the watch history, a Plex source may answer a failed start with its transcoded stream, and the
 * history is synced on the way out.
 */
export function TitlePlayer({ source, entry, onHistoryChange, onClose, ...player }: TitlePlayerProps) {
  const playlistId = source.id;
  const adapter = getProviderAdapter(source.type);
  const { type, itemId, childId } = entry;
  return (
    <VideoPlayer
      {...player}
      embedded
      onProgress={(position, duration, completed) => {
        const saved = recordPlaybackProgress({ playlistId, type, itemId, ...(childId ? { childId } : {}), positionSeconds: position, durationSeconds: duration, completed });
        if (!saved) return;
        const reason = completed || saved.status === "watched" ? "completion" : "progress";
        void recordWatchHistory(saved, { reason }, childId ? (getEpisodeState(playlistId, itemId, childId) ?? undefined) : undefined);
        onHistoryChange();
      }}
      onPlaybackError={
        source.type === "plex" && adapter?.getStreamUrl
          ? async () =>
              (await getDisplayPrefs(playlistId)).plexTranscodeFallback === true
                ? adapter.getStreamUrl!(source, type, childId ?? itemId, { allowTranscodeFallback: true })
                : undefined
          : undefined
      }
      onClose={() => {
        void syncWatchHistory();
        onClose();
      }}
    />
  );
}
