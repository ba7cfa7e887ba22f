import { useEffect, useMemo, useState } from "react";
import { opener } from "../native/index.ts";
import { itemStreamUrl } from "../media/itemStreamUrl.ts";
import { isDesktopShell } from "../native/platform.ts";
import { getDisplayPrefs } from "../sources/accountPrefs.ts";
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
import { getPlaybackState, recordPlaybackProgress, recordPlaybackStart } from "../media/playbackState.ts";
import { formatWarning, getPlaybackOptions, isBrowserPlayableFormat } from "./playability.ts";
import { downloadActionView, downloadExtension } from "./useDownloads.ts";
import { VideoPlayer } from "./VideoPlayer.tsx";
import { recordWatchHistory, syncWatchHistory } from "./watchHistorySync.ts";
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
  const needsVlc =
    isDesktopShell() &&
    !(isReadyDownload(record) && record.localPath
      ? isBrowserPlayableFormat(record.localPath.startsWith("/") ? `file://${record.localPath}` : record.localPath)
      : isBrowserPlayableFormat({ container_extension: extension, url: streamUrl }));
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
      <VideoPlayer
        src={providerUrl ?? played}
        testId="movie-player"
        embedded
        mediaType="Movie"
        title={film.title || "Movie"}
        metadata={[film.year ?? "", film.duration ?? "", text(film.genre), source.name].filter(Boolean)}
        poster={film.backdrop || film.poster}
        resumePosition={state?.positionSeconds ?? 0}
        onProgress={(position, duration, completed) => {
          const saved = recordPlaybackProgress({ playlistId, type: "vod", itemId: film.itemId, positionSeconds: position, durationSeconds: duration, completed });
          if (!saved) return;
          void recordWatchHistory(saved, { reason: completed || saved.status === "watched" ? "completion" : "progress" });
          props.onHistoryChange();
        }}
        onPlaybackError={
          source.type === "plex" && adapter?.getStreamUrl
            ? async () => ((await getDisplayPrefs(playlistId)).plexTranscodeFallback === true ? adapter.getStreamUrl!(source, "vod", film.itemId, { allowTranscodeFallback: true }) : undefined)
            : undefined
        }
        onClose={() => {
          void syncWatchHistory();
          setProviderUrl(undefined);
          props.onPlayerChange(false);
        }}
      />
    );
  }

  const warning = formatWarning(streamUrl);
  const row = (label: string, value: string | undefined) =>
    value ? (
      <p>
        <span className="text-zinc-400">{label}</span> {value}
      </p>
    ) : null;
  const tmdb = filmDatabaseUrl(text(film.tmdb_id) || text(film.tmdb));
  return (
    <div data-detail-scroll className="relative flex h-full flex-col gap-4 overflow-y-auto p-8 text-white">
      {(film.backdrop || film.poster) && <img src={film.backdrop || film.poster} alt="" className="absolute inset-0 -z-10 h-full w-full object-cover opacity-20" />}
      <button type="button" className="focusable self-start rounded-lg bg-white/10 px-3 py-1" onClick={props.onBack}>
        ← Back
      </button>
      <p className="text-sm uppercase tracking-widest text-zinc-400">Movie</p>
      <h1 className="text-4xl font-semibold">{film.title}</h1>
      {film.isHistorySnapshot && <p className="text-amber-300">This item is no longer available from the provider. You can remove it from History.</p>}
      {detailsError && <p className="text-red-300">Movie details are not available for this provider.</p>}
      <p className="text-zinc-300">{[text(film.rating), [film.year, film.duration, text(film.genre)].filter(Boolean).join(" • ")].filter(Boolean).join(" · ")}</p>
      {loadingDetails && <p className="text-zinc-400">Loading details...</p>}
      {needsVlc && <p className="text-amber-300">VLC is required to play this format. Use Open in VLC.</p>}
      <div className="flex flex-wrap gap-2 text-xs">
        {warning && <span className="rounded bg-amber-700/60 px-2 py-0.5">{warning}</span>}
        {hls === "checking" && <span className="rounded bg-white/10 px-2 py-0.5">Checking stream</span>}
        {hls !== "checking" && hls?.status === "unavailable" && <span className="rounded bg-red-700/60 px-2 py-0.5">May be unavailable</span>}
        {hls !== "checking" && hls?.status === "available" && <span className="rounded bg-green-700/60 px-2 py-0.5">Available</span>}
        {hls !== "checking" && hls?.hasTextTracks && <span className="rounded bg-white/10 px-2 py-0.5">CC</span>}
        {hls !== "checking" && hls?.hasAudioTracks && <span className="rounded bg-white/10 px-2 py-0.5">Alt audio</span>}
      </div>
      <div ref={props.actionsRef} className="flex flex-wrap gap-2">
        {actions.map((action, i) => (
          <button
            key={action.label + i}
            type="button"
            disabled={!action.enabled}
            data-focused={i === props.focusedAction}
            className={`focusable rounded-lg px-4 py-2 disabled:opacity-40 ${i === 0 ? "bg-white text-black" : "bg-white/10"}`}
            onClick={() => void action.run()}
          >
            {action.label}
          </button>
        ))}
      </div>
      <div className="grid max-w-3xl gap-1 text-sm">
        {row("Release Date:", formatReleaseDate(text(film.releaseDate)))}
        {row("Added:", formatAddedDate(film.added))}
        {row("Format:", extension)}
        {row("Genre:", text(film.genre))}
        {row("Country:", text(film.country))}
        {tmdb && (
          <button type="button" className="focusable self-start rounded bg-white/10 px-2 py-0.5" onClick={() => void opener.openUrl(tmdb).catch((error: unknown) => console.warn("[movies] failed to open browser URL", error))}>
            TMDB {text(film.tmdb_id) || text(film.tmdb)}
          </button>
        )}
        {row("Cast:", text(film.cast))}
        {row("Director:", text(film.director))}
        {row("5-star rating:", text(film.rating_5based))}
        {text(film.plot) && <p className="mt-2 text-zinc-200">{text(film.plot)}</p>}
      </div>
    </div>
  );
}
