import { useCallback, useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { learnChannelLogo, learnedChannelLogo } from "../media/channelLogos.ts";
import { ChannelPreview } from "../media/ChannelPreview.tsx";
import { FullscreenLivePlayer } from "../media/FullscreenLivePlayer.tsx";
import { ImageWithFallback } from "../ui/ImageWithFallback.tsx";
import { ReliabilityBadge, useReliabilityRecords } from "../media/ReliabilityBadge.tsx";
import { beginReliabilityAttempt, recordExternalPlayback, reliabilityKey, type ReliabilityReadRecord } from "../media/reliabilityRecords.ts";
import { opener } from "../native/index.ts";
import { fetchMovieDetails } from "../sources/catalogueDetails.ts";
import { itemStreamUrl } from "../media/itemStreamUrl.ts";
import { Icon } from "../ui/index.ts";
import type { Playlist } from "../sources/catalogueCache.ts";
import { getFavoriteIds, toggleFavorite } from "../sources/favorites.ts";
import { formatAddedDate, formatReleaseDate, formatRunTime } from "../sources/formatting.ts";
import type { CatalogueItem } from "../sources/providerDb.ts";
import { getProviderAdapter, MEDIA_SERVERS } from "../sources/providerRegistry.ts";
import type { Programme } from "../sources/xmltv.ts";
import { downloadId } from "../media/downloads.ts";
import { openExternally } from "./externalPlayer.ts";
import { filmDatabaseUrl, trailerUrl } from "./mediaLinks.ts";
import { MoviesPage } from "./MoviesPage.tsx";
import { getPlaybackOptions } from "./playability.ts";
import { searchableSource, type LoadedSourceData } from "./searchCatalogue.ts";
import { SearchField } from "./SearchField.tsx";
import { SEARCH_KINDS, itemKey, programmeChannelFinder, searchSource, type SearchSelection } from "./searchRules.ts";
import { SearchResults, type Results } from "./SearchResults.tsx";
import { SeriesPage } from "./SeriesPage.tsx";
import { downloadActionView, downloadExtension, useDownloads } from "./useDownloads.ts";
import { VideoPlayer } from "./VideoPlayer.tsx";
import { text } from "../sources/recordFields.ts";

export interface SearchPageProps {
  playlists: Playlist[];
  mode?: "dpad" | "mouse";
  embedded?: boolean;
  dataByPlaylist?: Record<string, LoadedSourceData | undefined>;
  epgByPlaylist?: Record<string, Programme[] | undefined>;
}

const emptyResults = (): Results => ({ channels: [], programs: [], movies: [], series: [] });

/** Whether a control shows: no section around it is folded, a folded section's own heading aside. */
function isShown(el: HTMLElement): boolean {
  const around = el.tagName === "SUMMARY" ? el.parentElement?.parentElement : el.parentElement;
  return !around?.closest("details:not([open])");
}

/** The chosen channel as the live components take it. */
function liveChannel(selection: SearchSelection) {
  const stream = selection.stream ?? {};
  const key = itemKey(stream);
  return {
    id: key.startsWith("stream_") ? key : `stream_${key}`,
    name: text(stream.name),
    streamIcon: text(stream.stream_icon) || undefined,
    number: selection.channelNumber,
    url: text(stream.url) || undefined,
  };
}

/** The guide entry running now on the chosen channel. */
function currentProgramme(selection: SearchSelection | undefined, programmes: Programme[] | undefined, nowSeconds: number): Programme | undefined {
  if (selection?.type !== "channels" || !selection.stream) return undefined;
  const channelOf = programmeChannelFinder([selection.stream]);
  return programmes?.find((p) => p.start <= nowSeconds && nowSeconds < p.stop && channelOf(p));
}

const clock = (seconds: number) => new Date(seconds * 1000).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });

interface FilmDetailsState {
  details?: CatalogueItem;
  loading: boolean;
  error?: string;
}

export function SearchPage({ playlists, mode = "mouse", dataByPlaylist = {}, epgByPlaylist = {} }: SearchPageProps) {
  const [results, setResults] = useState<Results>();
  const [searching, setSearching] = useState(false);
  const [selection, setSelection] = useState<SearchSelection>();
  const [overlay, setOverlay] = useState<{ kind: "movies" | "series"; selection: SearchSelection }>();
  const [playerUrl, setPlayerUrl] = useState<string>();
  const [filmDetails, setFilmDetails] = useState<FilmDetailsState>({ loading: false });
  const [favorites, setFavorites] = useState<Record<string, Set<string>>>({});
  const searchNumber = useRef(0);
  const detailsNumber = useRef(0);
  const detailsCache = useRef(new Map<string, CatalogueItem>());
  const [fullscreen, setFullscreen] = useState(false);
  const [closedPreview, setClosedPreview] = useState<string>();
  const reliability = useReliabilityRecords(selection?.playlistId);
  const [nowSeconds, setNowSeconds] = useState(() => Math.floor(Date.now() / 1000));
  useEffect(() => {
    const timer = setInterval(() => setNowSeconds(Math.floor(Date.now() / 1000)), 60_000);
    return () => clearInterval(timer);
  }, []);
  const current = currentProgramme(selection, selection ? epgByPlaylist[selection.playlistId] : undefined, nowSeconds);

  useEffect(() => {
    if (!fullscreen) return;
    const close = () => setFullscreen(false);
    window.addEventListener("orvane-native-player-closed", close);
    return () => window.removeEventListener("orvane-native-player-closed", close);
  }, [fullscreen]);
  const resultsRef = useRef<HTMLDivElement>(null);
  const term = useRef("");

  // The catalogues are read and made ready while the term is typed.
  useEffect(() => {
    for (const playlist of playlists) void searchableSource(playlist, dataByPlaylist[playlist.id], epgByPlaylist[playlist.id]).catch(() => null);
  }, [playlists, dataByPlaylist, epgByPlaylist]);

  // With a remote, up and down walk the page's visible controls and select presses the focused one.
  const page = useRef<HTMLDivElement>(null);
  const keysOwnedByPage = mode === "dpad" && !overlay && playerUrl === undefined && !fullscreen;
  useEffect(() => {
    if (!keysOwnedByPage) return;
    const onKey = (event: KeyboardEvent) => {
      const root = page.current;
      if (!root) return;
      const targets = [...root.querySelectorAll<HTMLElement>("button, input, summary, [tabindex]")].filter(
        (el) => !(el as HTMLButtonElement).disabled && isShown(el),
      );
      const active = document.activeElement as HTMLElement | null;
      const at = active ? targets.indexOf(active) : -1;
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        if (targets.length === 0) return;
        event.preventDefault();
        const step = event.key === "ArrowDown" ? 1 : -1;
        targets[at < 0 ? 0 : (at + step + targets.length) % targets.length]!.focus();
      } else if (event.key === "Enter" || event.key === "NumpadEnter" || event.key === "Select") {
        if (active instanceof HTMLInputElement && at >= 0) return;
        event.preventDefault();
        if (at >= 0 && (active instanceof HTMLButtonElement || active?.tagName === "SUMMARY")) active!.click();
        else targets[0]?.focus();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [keysOwnedByPage]);

  const runSearch = async (query: string) => {
    const needle = query.trim().toLowerCase();
    setSelection(undefined);
    setOverlay(undefined);
    setPlayerUrl(undefined);
    if (!needle) {
      searchNumber.current += 1;
      setResults(emptyResults());
      setSearching(false);
      return;
    }
    const number = ++searchNumber.current;
    setSearching(true);
    const sources = await Promise.all(
      playlists.map((playlist) => searchableSource(playlist, dataByPlaylist[playlist.id], epgByPlaylist[playlist.id]).catch(() => null)),
    );
    if (number !== searchNumber.current) return;
    const found = emptyResults();
    for (const source of sources) {
      if (!source) continue;
      const groups = searchSource(source, needle);
      for (const { kind } of SEARCH_KINDS) {
        const group = groups[kind];
        if (group) found[kind].push(group);
      }
    }
    setResults(found);
    setSearching(false);
    requestAnimationFrame(() => {
      const list = resultsRef.current;
      (list?.querySelector<HTMLElement>("button[data-search-result]") ?? list?.querySelector<HTMLElement>("[data-search-empty], summary"))?.focus();
    });
  };

  const loadFavorites = (playlistId: string, type: "live" | "vod") => {
    const key = `${playlistId}:${type}`;
    if (favorites[key]) return;
    void getFavoriteIds(playlistId, type).then((ids) => setFavorites((all) => ({ ...all, [key]: ids })));
  };

  const loadFilmDetails = (chosen: SearchSelection) => {
    const source = playlists.find((p) => p.id === chosen.playlistId);
    if (!source) return setFilmDetails({ loading: false, error: "Playlist unavailable for movie details." });
    const stream = chosen.stream ?? {};
    const cacheKey = `${chosen.playlistId}:${text(stream.stream_id) || text(stream.name)}`;
    const cached = detailsCache.current.get(cacheKey);
    if (cached) return setFilmDetails({ loading: false, details: cached });
    const number = ++detailsNumber.current;
    setFilmDetails({ loading: true });
    fetchMovieDetails(source, itemKey(stream)).then(
      (answer) => {
        if (number !== detailsNumber.current) return;
        const details: CatalogueItem = {
          ...stream,
          ...answer,
          name: text(answer.name) || stream.name,
          category_id: answer.category_id ?? stream.category_id,
          rating: text(answer.rating ?? stream.rating),
          episode_run_time: formatRunTime(answer.episode_run_time ?? stream.episode_run_time),
        };
        detailsCache.current.set(cacheKey, details);
        setFilmDetails({ loading: false, details });
      },
      () => number === detailsNumber.current && setFilmDetails({ loading: false, error: "Movie details are not available for this provider." }),
    );
  };

  const choose = (chosen: SearchSelection) => {
    // A channel chosen a second time plays full screen.
    if (chosen.type === "channels" && selection?.type === "channels" && selection.id === chosen.id) {
      setFullscreen(true);
      return;
    }
    setFullscreen(false);
    setSelection(chosen);
    if (chosen.type === "channels" || chosen.type === "programs") loadFavorites(chosen.playlistId, "live");
    if (chosen.type === "series") setOverlay({ kind: "series", selection: chosen });
    if (chosen.type === "movies") {
      loadFavorites(chosen.playlistId, "vod");
      setOverlay({ kind: "movies", selection: chosen });
      loadFilmDetails(chosen);
    }
  };

  const chooseLatest = useRef(choose);
  chooseLatest.current = choose;
  const onChoose = useCallback((chosen: SearchSelection) => chooseLatest.current(chosen), []);

  const closeOverlay = () => {
    const chosen = overlay?.selection.id;
    setOverlay(undefined);
    requestAnimationFrame(() =>
      [...(resultsRef.current?.querySelectorAll<HTMLButtonElement>("button[data-search-result]") ?? [])]
        .find((button) => button.dataset.searchResult === chosen)
        ?.focus(),
    );
  };

  // The host's back key closes an open overlay.
  useEffect(() => {
    if (!overlay) return;
    const w = window as unknown as { __orvaneHandleNativeBack?: () => boolean };
    const previous = w.__orvaneHandleNativeBack;
    w.__orvaneHandleNativeBack = () => {
      closeOverlay();
      return true;
    };
    return () => {
      w.__orvaneHandleNativeBack = previous;
    };
  });

  if (overlay) {
    const source = playlists.find((p) => p.id === overlay.selection.playlistId);
    const stream = overlay.selection.stream ?? {};
    const initialDetail = {
      playlistId: overlay.selection.playlistId,
      stream,
      ...(overlay.kind === "movies" && filmDetails.details ? { details: filmDetails.details } : {}),
    };
    return (
      <div data-testid="search-page" className="h-full w-full">
        {overlay.kind === "movies" ? (
          <MoviesPage playlists={source ? [source] : []} mode={mode} embedded initialDetail={initialDetail} onInitialDetailBack={closeOverlay} />
        ) : (
          <SeriesPage playlists={source ? [source] : []} mode={mode} embedded initialDetail={initialDetail} onInitialDetailBack={closeOverlay} />
        )}
      </div>
    );
  }

  const total = results ? SEARCH_KINDS.reduce((n, { kind }) => n + results[kind].length, 0) : 0;
  return (
    <div ref={page} data-testid="search-page" className="flex h-full w-full gap-6 p-6 text-white">
      <div className="flex w-1/2 min-w-0 flex-col gap-4">
        <h1 className="text-2xl font-semibold">Search for...</h1>
        <SearchField mode={mode} term={term} onSearch={(query) => void runSearch(query)} />
        <p className="text-sm uppercase tracking-widest text-zinc-400">Search Results</p>
        <div ref={resultsRef} className="min-h-0 flex-1 overflow-y-auto">
          {searching && (
            <div role="status" aria-label="Searching" data-testid="search-spinner" className="flex items-center gap-2">
              <span className="h-4 w-4 animate-spin rounded-full border-2 border-white/30 border-t-white" aria-hidden />
              Searching...
            </div>
          )}
          {!searching && !results && <p className="text-zinc-400">Search to see TV channels, programs, movies, and series.</p>}
          {!searching && results && total === 0 && (
            <p data-search-empty tabIndex={-1} className="text-zinc-400">
              No results were found in Channels, Program Guide, Movies, or Shows.
            </p>
          )}
          {!searching && results && <SearchResults key={searchNumber.current} results={results} selectedId={selection?.id} onChoose={onChoose} />}
        </div>
      </div>
      <aside data-testid="search-control-panel" className="flex w-1/2 min-w-0 flex-col gap-3 overflow-y-auto rounded-xl bg-white/5 p-6">
        {playerUrl !== undefined && selection ? (
          <SearchPlayer src={playerUrl} selection={selection} onClose={() => setPlayerUrl(undefined)} />
        ) : (
          <Preview
            selection={selection}
            current={current}
            reliability={reliability}
            livePreview={
              selection?.type === "channels" && !fullscreen && closedPreview !== selection.id ? (
                <div className="aspect-video h-32 self-start overflow-hidden rounded-lg bg-black">
                  <ChannelPreview
                    playlist={playlists.find((p) => p.id === selection.playlistId)}
                    channel={liveChannel(selection)}
                    onClose={() => setClosedPreview(selection.id)}
                    onOpenFullscreen={() => setFullscreen(true)}
                  />
                </div>
              ) : undefined
            }
            searched={results !== undefined}
            playlists={playlists}
            filmDetails={filmDetails}
            favorites={favorites}
            onFavoritesChange={(key, ids) => setFavorites((all) => ({ ...all, [key]: ids }))}
            onPlay={setPlayerUrl}
          />
        )}
      </aside>
      {fullscreen && selection?.type === "channels"
        ? createPortal(
            <div data-testid="search-live-player" className="fixed inset-0 z-[1000]">
              <FullscreenLivePlayer
                playlist={playlists.find((p) => p.id === selection.playlistId)}
                channel={liveChannel(selection)}
                currentProgram={current}
                onBackToBar={() => setFullscreen(false)}
                onHistorySelect={() => {}}
                onClearHistory={() => {}}
                autoShowChannelInfo
              />
            </div>,
            document.body,
          )
        : null}
    </div>
  );
}

/** The inline film player; the watch is kept as a reliability attempt of the film. */
function SearchPlayer({ src, selection, onClose }: { src: string; selection: SearchSelection; onClose: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  const attemptRef = useRef<ReturnType<typeof beginReliabilityAttempt>>(undefined);
  const itemId = itemKey(selection.stream ?? {});
  useEffect(() => {
    const element = box.current;
    if (!element || !itemId) return;
    const attempt = beginReliabilityAttempt({ playlistId: selection.playlistId, type: "movie", itemId, attemptKind: "search" });
    attemptRef.current = attempt;
    // Media events do not bubble; the capture phase still passes the box on the way to the video.
    const listeners: [string, () => void][] = [
      ["loadeddata", () => attempt.markFirstFrame()],
      ["waiting", () => attempt.noteBufferStart()],
      ["playing", () => attempt.noteBufferEnd()],
      ["ended", () => void attempt.finish("normal-end")],
    ];
    for (const [name, listener] of listeners) element.addEventListener(name, listener, true);
    return () => {
      for (const [name, listener] of listeners) element.removeEventListener(name, listener, true);
      void attempt.finish("close");
    };
  }, [src, selection.playlistId, itemId]);
  return (
    <div ref={box} className="contents">
      <VideoPlayer
        src={src}
        testId="search-player"
        embedded
        mediaType="Movie"
        title={selection.title}
        onProgress={() => {}}
        // Element errors, hls.js's fatal errors and the start-up time-out all end here.
        onFailure={() => {
          attemptRef.current?.markError("media");
          void attemptRef.current?.finish("fatal-error");
        }}
        onOpenExternally={() => void openExternally(src, false, text(selection.stream?.container_extension) || undefined)}
        onClose={onClose}
      />
    </div>
  );
}

function Preview({
  selection,
  current,
  reliability,
  livePreview,
  searched,
  playlists,
  filmDetails,
  favorites,
  onFavoritesChange,
  onPlay,
}: {
  selection?: SearchSelection;
  current?: Programme;
  reliability: Map<string, ReliabilityReadRecord>;
  livePreview?: React.ReactNode;
  searched: boolean;
  playlists: Playlist[];
  filmDetails: FilmDetailsState;
  favorites: Record<string, Set<string>>;
  onFavoritesChange: (key: string, ids: Set<string>) => void;
  onPlay: (url: string) => void;
}) {
  if (!selection) {
    return searched ? (
      <p className="text-zinc-400">Select a result on the left to preview details here.</p>
    ) : (
      <>
        <h2 className="text-lg font-semibold">Search Tips</h2>
        <p>Use search bar to find live channels, programs from EPG, movies, and shows across enabled playlists.</p>
        <p>Type text then press Search. Matches are case-insensitive.</p>
        <p>Matching playlists with up to five results are expanded automatically.</p>
        <p>Tip: On Android TV, use D-pad to navigate inputs and Enter to activate actions.</p>
      </>
    );
  }
  const source = playlists.find((p) => p.id === selection.playlistId);
  const stream = selection.stream ?? {};

  if (selection.type === "channels" || selection.type === "programs") {
    const key = `${selection.playlistId}:live`;
    const liveFavorites = favorites[key] ?? new Set<string>();
    const channelId = stream ? itemKey(stream) : "";
    const isFavorite = liveFavorites.has(channelId);
    const star = channelId ? (
      <button
        type="button"
        aria-label={isFavorite ? "Remove favorite" : "Add favorite"}
        className="focusable self-start rounded bg-white/10 px-2 py-1"
        onClick={async () => {
          await toggleFavorite(selection.playlistId, channelId, "live", text(stream.name), text(stream.stream_icon));
          window.dispatchEvent(new Event("orvane-favorites-changed"));
          const next = new Set(liveFavorites);
          if (isFavorite) next.delete(channelId);
          else next.add(channelId);
          onFavoritesChange(key, next);
        }}
      >
        <Icon name="star" className={isFavorite ? "fill-current" : ""} aria-hidden />
      </button>
    ) : null;
    if (selection.type === "programs") {
      const program = selection.program!;
      return (
        <>
          <ImageWithFallback
            src={text(stream.stream_icon)}
            fallbackSrc={program.icon}
            alt={selection.channelName || "Channel logo"}
            className="h-16 w-16 object-contain"
          />
          <p className="text-sm uppercase tracking-widest text-zinc-400">Program</p>
          <h2 className="text-2xl font-semibold">{program.title}</h2>
          {star}
          <p>{selection.meta}</p>
          <p>
            <span className="text-zinc-400">Playlist:</span> {selection.playlistName}
          </p>
          <p>
            <span className="text-zinc-400">Category:</span> {selection.categoryName || "Unavailable"}
          </p>
          <p>
            <span className="text-zinc-400">Channel:</span> {selection.channelName || program.channel_id || "Unavailable"}
          </p>
          <p className="text-zinc-200">{program.description || "No program description available."}</p>
        </>
      );
    }
    const name = text(stream.name) || selection.title;
    return (
      <>
        {livePreview ?? (
          <ImageWithFallback
            src={text(stream.stream_icon)}
            fallbackSrc={learnedChannelLogo(name, text(stream.stream_icon))}
            alt={name}
            className="h-24 w-24 object-contain"
            onLoadSuccess={(url) => learnChannelLogo(name, url)}
          />
        )}
        <h2 className="text-2xl font-semibold">{current?.title || name}</h2>
        {channelId && <ReliabilityBadge record={reliability.get(reliabilityKey({ playlistId: selection.playlistId, type: "live", itemId: channelId }))} />}
        <p>{name}</p>
        <p>Channel {selection.channelNumber}</p>
        <p className="text-zinc-400">{current ? `${clock(current.start)} – ${clock(current.stop)}` : "No current EPG program"}</p>
        <p className="text-zinc-400">{[selection.playlistName, selection.meta].filter(Boolean).join(" • ")}</p>
        {star}
        <p className="text-zinc-200">
          {current ? current.description || "No program description available." : "No current EPG program for this channel."}
        </p>
      </>
    );
  }

  const film = selection.type === "movies";
  const item = film ? (filmDetails.details ?? stream) : stream;
  const art = film ? text(item.stream_icon) || text(item.cover) : text(item.cover) || text(item.stream_icon);
  const backdrop = [item.backdrop_path].flat().map(text).find(Boolean);
  const adult = item.is_adult === undefined || item.is_adult === null ? undefined : text(item.is_adult) === "1" ? "Adult" : "Safe";
  const row = (label: string, value: string | undefined) =>
    value ? (
      <p>
        <span className="text-zinc-400">{label}</span> {value}
      </p>
    ) : null;
  return (
    <>
      {(backdrop || art) && <img src={backdrop || art} alt="" className="h-40 w-full rounded-lg object-cover opacity-60" />}
      <p className="text-sm uppercase tracking-widest text-zinc-400">{film ? "Movie" : "Show"}</p>
      <h2 className="text-2xl font-semibold">{selection.title}</h2>
      {film && itemKey(item) && <ReliabilityBadge record={reliability.get(`${selection.playlistId}:movie:${itemKey(item)}`)} />}
      {film && filmDetails.error && <p className="text-red-300">{filmDetails.error}</p>}
      <p className="text-zinc-300">{[text(item.rating), adult, selection.meta].filter(Boolean).join(" · ")}</p>
      {film && filmDetails.loading && <p className="text-zinc-400">Loading details…</p>}
      {film ? (
        <>
          {row("Release Date:", formatReleaseDate(text(item.releaseDate)))}
          {row("Genre:", text(item.genre))}
          {row("Cast:", text(item.cast))}
          {row("Director:", text(item.director))}
          {row("5-star rating:", text(item.rating_5based))}
          {row("Country:", text(item.country))}
          {filmDatabaseUrl(text(item.tmdb_id)) && (
            <button
              type="button"
              className="focusable self-start rounded bg-white/10 px-2 py-0.5"
              onClick={() => void opener.openUrl(filmDatabaseUrl(text(item.tmdb_id))).catch((error: unknown) => console.warn("[search] failed to open browser URL", error))}
            >
              TMDB {text(item.tmdb_id)}
            </button>
          )}
          {row("Added:", formatAddedDate(item.added))}
          {row("Format:", text(item.container_extension))}
          <FilmActions selection={selection} item={item} source={source} favorites={favorites} onFavoritesChange={onFavoritesChange} onPlay={onPlay} />
        </>
      ) : (
        <div className="flex gap-2 text-xs">
          <span className="rounded bg-white/10 px-2 py-0.5">Preview</span>
          <span className="rounded bg-white/10 px-2 py-0.5">{selection.playlistName}</span>
        </div>
      )}
      <p className="text-zinc-200">{text(item.plot) || "No description available."}</p>
    </>
  );
}

function FilmActions({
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
  favorites: Record<string, Set<string>>;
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
