import { useEffect } from "react";
import { downloadId } from "../media/downloads.ts";
import { itemStreamUrl } from "../media/itemStreamUrl.ts";
import { recordExternalPlayback } from "../media/reliabilityRecords.ts";
import { opener } from "../native/index.ts";
import type { Playlist } from "../sources/catalogueCache.ts";
import { toggleFavorite } from "../sources/favorites.ts";
import type { CatalogueItem } from "../sources/providerDb.ts";
import { getProviderAdapter, MEDIA_SERVERS } from "../sources/providerRegistry.ts";
import { text } from "../sources/recordFields.ts";
import { openExternally } from "./externalPlayer.ts";
import { trailerUrl } from "./mediaLinks.ts";
import { getPlaybackOptions } from "./playability.ts";
import { itemKey, type SearchSelection } from "./searchRules.ts";
import type { FavoriteSets } from "./useFavoriteSets.ts";
import { downloadActionView, downloadExtension, useDownloads } from "./useDownloads.ts";

/** What the search's film preview offers: play here, open outside, trailer, download, My list. */
export function SearchFilmActions({
  selection,
  item,
  source,
  favorites,
  onFavoritesChange,
  onPlay,
}: {
  selection: SearchSelection;
  item: CatalogueItem;
  source?: Playlist;
  favorites: FavoriteSets;
  onFavoritesChange: (key: string, ids: Set<string>) => void;
  onPlay: (url: string) => void;
}) {
  const key = itemKey(item);
  const extension = text(item.container_extension);
  const url = source ? itemStreamUrl(source, "vod", { stream_id: key, url: text(item.url) || undefined, container_extension: extension || undefined }) : text(item.url);
  const adapter = getProviderAdapter(source?.type);
  const mediaServer = MEDIA_SERVERS.has(source?.type ?? "");
  const options = getPlaybackOptions({ source: url, containerExtension: extension, providerType: source?.type });
  const trailer = trailerUrl(text(item.youtube_trailer));
  const favoritesKey = `${selection.playlistId}:vod`;
  const vodFavorites = favorites[favoritesKey] ?? new Set<string>();
  const isFavorite = vodFavorites.has(key);
  const downloads = useDownloads();
  const download = {
    id: downloadId("vod", selection.playlistId, key),
    type: "vod" as const,
    playlistId: selection.playlistId,
    itemId: key,
    title: text(item.name) || selection.title,
    fileName: `${text(item.name) || selection.title}.${downloadExtension(extension)}`,
    url,
  };
  const { ensureProbe } = downloads;
  useEffect(
    () => ensureProbe(download, Boolean(adapter?.capabilities.downloads)),
    // The probe belongs to the film and its URL.
    [ensureProbe, download.id, download.url, adapter],
  );
  const downloadView = downloadActionView(downloads.recordOf(download.id), downloads.probes[download.id]);
  const askProvider = async () =>
    source && adapter?.getStreamUrl && (source.type === "jellyfin" || source.type === "emby")
      ? await adapter.getStreamUrl(source, "vod", key).catch(() => url)
      : url;

  const actions = [
    { label: "Play", enabled: options.canPlay, run: async () => onPlay(await askProvider()) },
    {
      label: options.externalLabel,
      enabled: options.canOpenExternal,
      run: async () => {
        const target = url || (mediaServer && source && adapter?.getStreamUrl ? await adapter.getStreamUrl(source, "vod", key).catch(() => "") : "");
        if (await openExternally(target, false, extension || undefined))
          await recordExternalPlayback({ playlistId: selection.playlistId, type: "movie", itemId: key }).catch(() => null);
      },
    },
    {
      label: "Trailer",
      enabled: Boolean(trailer),
      run: () => opener.openUrl(trailer).then(() => undefined, (error: unknown) => console.warn("[search] failed to open browser URL", error)),
    },
    // The program's own downloads: a link with `download` would only take the main view to the
    // provider's file, as the web view saves nothing by itself.
    { label: downloadView.label, enabled: Boolean(url) && downloadView.enabled, run: () => downloads.press(download) },
    {
      label: isFavorite ? "Remove from My list" : "Add to My list",
      enabled: Boolean(source),
      run: async () => {
        await toggleFavorite(selection.playlistId, key, "vod", text(item.name), text(item.stream_icon) || text(item.cover));
        const next = new Set(vodFavorites);
        if (isFavorite) next.delete(key);
        else next.add(key);
        onFavoritesChange(favoritesKey, next);
      },
    },
  ];
  return (
    <div className="flex flex-wrap gap-2">
      {actions.map((action, i) => (
        <button
          key={action.label}
          type="button"
          disabled={!action.enabled}
          className={`focusable rounded-lg px-4 py-2 disabled:opacity-40 ${i === 0 ? "bg-white text-black" : "bg-white/10"}`}
          onClick={() => void action.run()}
        >
          {action.label}
        </button>
      ))}
    </div>
  );
}
