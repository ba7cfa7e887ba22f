import { useEffect, useMemo, useState } from "react";
import { opener } from "../native/index.ts";
import { itemStreamUrl } from "../media/itemStreamUrl.ts";
import { isDesktopShell } from "../native/platform.ts";
import { formatAddedDate, formatReleaseDate } from "../sources/formatting.ts";
import { getProviderAdapter, MEDIA_SERVERS } from "../sources/providerRegistry.ts";
import { downloadId, isReadyDownload, playableSource } from "../media/downloads.ts";
import { openExternally } from "./externalPlayer.ts";
import { resetFilmDetails, useFilmDetails } from "./filmDetails.ts";
import { isHlsUrl, probeHlsAvailability, type HlsAvailability } from "../media/hlsAvailability.ts";
import { LibraryPage, newLibraryCaches, resetLibraryCache, type LibraryConfig, type LibraryDetailArgs, type LibraryPageProps } from "./LibraryPage.tsx";
import { libraryListActions, type LibraryAction } from "./libraryListActions.ts";
import { toMovieItem, type MovieItem } from "./libraryRules.ts";
import { filmDatabaseUrl, trailerUrl } from "./mediaLinks.ts";
import { getPlaybackState, recordPlaybackStart } from "../media/playbackState.ts";
import { formatWarning, getPlaybackOptions, needsVlcToPlay } from "./playability.ts";
import { DetailActionRow, InfoRow, TitleDetailFrame, VlcRequiredNotice } from "./TitleDetailFrame.tsx";
import { TitlePlayer } from "./TitlePlayer.tsx";
import { downloadActionView, downloadExtension } from "./useDownloads.ts";
import { recordWatchHistory } from "./watchHistorySync.ts";
import { text } from "../sources/recordFields.ts";

// The films section: the shared library grid with the films' detail view and player.

export type MoviesPageProps = LibraryPageProps;

const SIDEBAR_KEY = "orvane_movies_sidebar_state";
const caches = newLibraryCaches();

const MOVIES: LibraryConfig = {
  type: "vod",
  testId: "movies-page",
  mouseClass: "movies-page-mouse",
  toItem: toMovieItem,
  sortKey: "orvane_movies_sort_mode",
  sidebarKey: SIDEBAR_KEY,
  focusIdField: "focusedMovieId",
  focusIndexField: "focusedMovieIndex",
  caches,
  placeholderLabel: "MOVIE",
  placeholderNumbers: true,
  texts: {
    all: "All movies",
    heading: "Movies",
    one: "Movie",
    many: "Movies",
    choose: "Select a poster below to see movie details.",
    preparing: "Preparing movies...",
    empty: "No movies in this category",
    navLabel: "Movie categories",
    failedDetect: "[movies] failed to detect playlists with VOD content",
    failedCategories: "[movies] failed to load VOD categories",
    failedCache: "[movies] failed to load VOD cache",
    failedPage: "[movies] failed to load VOD page",
    failedMore: "[movies] failed to load more VOD",
  },
};

export function resetMoviesCache(): void {
  resetLibraryCache(caches, SIDEBAR_KEY);
  resetFilmDetails();
}

export function MoviesPage(props: MoviesPageProps) {
  return <LibraryPage {...props} config={MOVIES} renderDetail={(args) => <MovieDetail key={args.item.itemId} {...args} />} />;
}

function MovieDetail(props: LibraryDetailArgs) {
  const { source, downloads, playerOpen } = props;
  const rowItem = props.item as MovieItem;
  const playlistId = source.id;
  const { details, loading: loadingDetails, failed: detailsError } = useFilmDetails(source, rowItem.itemId, !rowItem.isHistorySnapshot);

  const film = useMemo(() => {
    if (!details) return rowItem;
    const merged = toMovieItem({ ...rowItem, ...details, name: text(details.name) || rowItem.name, category_id: details.category_id ?? rowItem.category_id });
    return { ...merged, isHistorySnapshot: rowItem.isHistorySnapshot };
  }, [details, rowItem]);

  const extension = text(film.container_extension);
  const streamUrl = itemStreamUrl(source, "vod", { stream_id: film.itemId, url: text(film.url) || undefined, container_extension: extension || undefined });
  const id = downloadId("vod", playlistId, film.itemId);
  const record = downloads.recordOf(id);
  const played = playableSource(streamUrl, record);
  const adapter = getProviderAdapter(source.type);
  const mediaServer = MEDIA_SERVERS.has(source.type);
  const needsVlc = isDesktopShell() && needsVlcToPlay(isReadyDownload(record) ? record : undefined, { container_extension: extension, url: streamUrl });
  const waitingForFormat = loadingDetails && source.type === "xstream" && !text(rowItem.container_extension);
  const options = getPlaybackOptions({ source: played, containerExtension: extension, providerType: source.type, loading: waitingForFormat });
  const target = {
    id,
    type: "vod" as const,
    playlistId,
    itemId: film.itemId,
    title: film.title,
    fileName: `${film.title}.${downloadExtension(extension)}`,
    url: streamUrl,
  };
  const { ensureProbe } = downloads;
  useEffect(() => ensureProbe(target, Boolean(adapter?.capabilities.downloads)), [ensureProbe, target.id, target.url, adapter]);
  const downloadView = downloadActionView(record, downloads.probes[id], !needsVlc);

  const [hls, setHls] = useState<HlsAvailability | "checking">();
  useEffect(() => {
    if (!isHlsUrl(streamUrl)) return setHls(undefined);
    let current = true;
    setHls("checking");
    void probeHlsAvailability(streamUrl).then((answer) => current && setHls(answer));
    return () => {
      current = false;
    };
  }, [streamUrl]);

  const [providerUrl, setProviderUrl] = useState<string>();
  const startPlayback = async () => {
    const record = recordPlaybackStart({ playlistId, type: "vod", itemId: film.itemId, title: film.title, thumbnail: film.poster });
    void recordWatchHistory(record, { reason: "start" });
    props.onHistoryChange();
    if (mediaServer && adapter?.getStreamUrl) {
      try {
        setProviderUrl(await adapter.getStreamUrl(source, "vod", film.itemId));
      } catch {
        setProviderUrl(undefined);
      }
    }
    props.onPlayerChange(true);
  };

  const openExternal = async () => {
    if (isReadyDownload(record) && record.localPath) {
      await openExternally(record.localPath, true);
      return;
    }
    let url = streamUrl;
    if (!url && mediaServer && adapter?.getStreamUrl) url = await adapter.getStreamUrl(source, "vod", film.itemId).catch(() => "");
    await openExternally(url, false, extension || undefined);
  };

  const trailer = trailerUrl(text(film.youtube_trailer));
  const actions: LibraryAction[] = [
    { label: waitingForFormat ? "Loading stream info" : "Play", enabled: options.canPlay && !film.isHistorySnapshot, run: startPlayback },
    { label: options.externalLabel, enabled: options.canOpenExternal, run: openExternal },
    {
      label: "Trailer",
      enabled: Boolean(trailer),
      run: () => opener.openUrl(trailer).then(() => undefined, (error: unknown) => console.warn("[movies] failed to open browser URL", error)),
    },
    { label: downloadView.label, enabled: downloadView.enabled, run: () => downloads.press(target, !needsVlc) },
    ...libraryListActions(props, { type: "vod", itemId: film.itemId, title: film.title, poster: film.poster }),
  ];

  if (playerOpen) {
    const state = getPlaybackState(playlistId, "vod", film.itemId);
    return (
      <TitlePlayer
        source={source}
        entry={{ type: "vod", itemId: film.itemId }}
        src={providerUrl ?? played}
        testId="movie-player"
        mediaType="Movie"
        title={film.title || "Movie"}
        metadata={[film.year ?? "", film.duration ?? "", text(film.genre), source.name].filter(Boolean)}
        poster={film.backdrop || film.poster}
        resumePosition={state?.positionSeconds ?? 0}
        onHistoryChange={props.onHistoryChange}
        onClose={() => {
          setProviderUrl(undefined);
          props.onPlayerChange(false);
        }}
      />
    );
  }

  const warning = formatWarning(streamUrl);
  const tmdb = filmDatabaseUrl(text(film.tmdb_id) || text(film.tmdb));
  return (
    <TitleDetailFrame kind="Movie" title={film.title} backdrop={film.backdrop || film.poster} historySnapshot={film.isHistorySnapshot} onBack={props.onBack}>
      {detailsError && <p className="text-red-300">Movie details are not available for this provider.</p>}
      <p className="text-zinc-300">{[text(film.rating), [film.year, film.duration, text(film.genre)].filter(Boolean).join(" • ")].filter(Boolean).join(" · ")}</p>
      {loadingDetails && <p className="text-zinc-400">Loading details...</p>}
      {needsVlc && <VlcRequiredNotice />}
      <div className="flex flex-wrap gap-2 text-xs">
        {warning && <span className="rounded bg-amber-700/60 px-2 py-0.5">{warning}</span>}
        {hls === "checking" && <span className="rounded bg-white/10 px-2 py-0.5">Checking stream</span>}
        {hls !== "checking" && hls?.status === "unavailable" && <span className="rounded bg-red-700/60 px-2 py-0.5">May be unavailable</span>}
        {hls !== "checking" && hls?.status === "available" && <span className="rounded bg-green-700/60 px-2 py-0.5">Available</span>}
        {hls !== "checking" && hls?.hasTextTracks && <span className="rounded bg-white/10 px-2 py-0.5">CC</span>}
        {hls !== "checking" && hls?.hasAudioTracks && <span className="rounded bg-white/10 px-2 py-0.5">Alt audio</span>}
      </div>
      <DetailActionRow actions={actions} actionsRef={props.actionsRef} focusedAction={props.focusedAction} />
      <div className="grid max-w-3xl gap-1 text-sm">
        <InfoRow label="Release Date:" value={formatReleaseDate(text(film.releaseDate))} />
        <InfoRow label="Added:" value={formatAddedDate(film.added)} />
        <InfoRow label="Format:" value={extension} />
        <InfoRow label="Genre:" value={text(film.genre)} />
        <InfoRow label="Country:" value={text(film.country)} />
        {tmdb && (
          <button type="button" className="focusable self-start rounded bg-white/10 px-2 py-0.5" onClick={() => void opener.openUrl(tmdb).catch((error: unknown) => console.warn("[movies] failed to open browser URL", error))}>
            TMDB {text(film.tmdb_id) || text(film.tmdb)}
          </button>
        )}
        <InfoRow label="Cast:" value={text(film.cast)} />
        <InfoRow label="Director:" value={text(film.director)} />
        <InfoRow label="5-star rating:" value={text(film.rating_5based)} />
        {text(film.plot) && <p className="mt-2 text-zinc-200">{text(film.plot)}</p>}
      </div>
    </TitleDetailFrame>
  );
}
