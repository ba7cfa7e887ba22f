import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { ChannelPreview } from "../media/ChannelPreview.tsx";
import { FullscreenLivePlayer } from "../media/FullscreenLivePlayer.tsx";
import { useReliabilityRecords } from "../media/ReliabilityBadge.tsx";
import type { Playlist } from "../sources/catalogueCache.ts";
import type { Programme } from "../sources/xmltv.ts";
import { useFilmDetails, withFilmDetails } from "./filmDetails.ts";
import { MoviesPage } from "./MoviesPage.tsx";
import type { LoadedSourceData } from "./searchCatalogue.ts";
import { SearchField } from "./SearchField.tsx";
import { SearchPlayer } from "./SearchPlayer.tsx";
import { SearchPreview } from "./SearchPreview.tsx";
import { SearchResults } from "./SearchResults.tsx";
import { SEARCH_KINDS, currentProgramme, itemKey, liveChannel, type SearchSelection } from "./searchRules.ts";
import type { SearchFilmDetails } from "./SearchTitlePreview.tsx";
import { SeriesPage } from "./SeriesPage.tsx";
import { useFavoriteSets } from "./useFavoriteSets.ts";
import { useSearchPageKeys } from "./useSearchPageKeys.ts";
import { useSearchRun } from "./useSearchRun.ts";

export interface SearchPageProps {
  playlists: Playlist[];
  mode?: "dpad" | "mouse";
  embedded?: boolean;
  dataByPlaylist?: Record<string, LoadedSourceData | undefined>;
  epgByPlaylist?: Record<string, Programme[] | undefined>;
}

/** The minute, as the guide's "now" moves on while the page is open. */
function useNowSeconds(): number {
  const [nowSeconds, setNowSeconds] = useState(() => Math.floor(Date.now() / 1000));
  useEffect(() => {
    const timer = setInterval(() => setNowSeconds(Math.floor(Date.now() / 1000)), 60_000);
    return () => clearInterval(timer);
  }, []);
  return nowSeconds;
}

export function SearchPage({ playlists, mode = "mouse", dataByPlaylist = {}, epgByPlaylist = {} }: SearchPageProps) {
  const search = useSearchRun(playlists, dataByPlaylist, epgByPlaylist);
  const [selection, setSelection] = useState<SearchSelection>();
  const [overlay, setOverlay] = useState<{ kind: "movies" | "series"; selection: SearchSelection }>();
  const [playerUrl, setPlayerUrl] = useState<string>();
  const favorites = useFavoriteSets();
  const [fullscreen, setFullscreen] = useState(false);
  const [closedPreview, setClosedPreview] = useState<string>();
  const reliability = useReliabilityRecords(selection?.playlistId);
  const nowSeconds = useNowSeconds();
  const current = currentProgramme(selection, selection ? epgByPlaylist[selection.playlistId] : undefined, nowSeconds);
  const chosenSource = selection ? playlists.find((p) => p.id === selection.playlistId) : undefined;

  const film = selection?.type === "movies";
  const answer = useFilmDetails(chosenSource, itemKey(selection?.stream ?? {}), film);
  const filmDetails = useMemo<SearchFilmDetails>(() => {
    if (!film) return { loading: false };
    if (!chosenSource) return { loading: false, error: "Playlist unavailable for movie details." };
    if (answer.failed) return { loading: false, error: "Movie details are not available for this provider." };
    return { loading: answer.loading, details: answer.details && withFilmDetails(selection.stream ?? {}, answer.details) };
  }, [film, chosenSource, answer, selection]);

  useEffect(() => {
    if (!fullscreen) return;
    const close = () => setFullscreen(false);
    window.addEventListener("orvane-native-player-closed", close);
    return () => window.removeEventListener("orvane-native-player-closed", close);
  }, [fullscreen]);
  const resultsRef = useRef<HTMLDivElement>(null);
  const term = useRef("");

  const page = useRef<HTMLDivElement>(null);
  useSearchPageKeys(page, mode === "dpad" && !overlay && playerUrl === undefined && !fullscreen);

  const runSearch = async (query: string) => {
    setSelection(undefined);
    setOverlay(undefined);
    setPlayerUrl(undefined);
    if (!(await search.run(query))) return;
    requestAnimationFrame(() => {
      const list = resultsRef.current;
      (list?.querySelector<HTMLElement>("button[data-search-result]") ?? list?.querySelector<HTMLElement>("[data-search-empty], summary"))?.focus();
    });
  };

  const choose = (chosen: SearchSelection) => {
    // A channel chosen a second time plays full screen.
    if (chosen.type === "channels" && selection?.type === "channels" && selection.id === chosen.id) {
      setFullscreen(true);
      return;
    }
    setFullscreen(false);
    setSelection(chosen);
    if (chosen.type === "channels" || chosen.type === "programs") favorites.load(chosen.playlistId, "live");
    if (chosen.type === "series") setOverlay({ kind: "series", selection: chosen });
    if (chosen.type === "movies") {
      favorites.load(chosen.playlistId, "vod");
      setOverlay({ kind: "movies", selection: chosen });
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

  const { results, searching } = search;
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
          {!searching && results && <SearchResults key={search.generation} results={results} selectedId={selection?.id} onChoose={onChoose} />}
        </div>
      </div>
      <aside data-testid="search-control-panel" className="flex w-1/2 min-w-0 flex-col gap-3 overflow-y-auto rounded-xl bg-white/5 p-6">
        {playerUrl !== undefined && selection ? (
          <SearchPlayer src={playerUrl} selection={selection} onClose={() => setPlayerUrl(undefined)} />
        ) : (
          <SearchPreview
            selection={selection}
            current={current}
            reliability={reliability}
            livePreview={
              selection?.type === "channels" && !fullscreen && closedPreview !== selection.id ? (
                <div className="aspect-video h-32 self-start overflow-hidden rounded-lg bg-black">
                  <ChannelPreview
                    playlist={chosenSource}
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
            favorites={favorites.favorites}
            onFavoritesChange={favorites.change}
            onPlay={setPlayerUrl}
          />
        )}
      </aside>
      {fullscreen && selection?.type === "channels"
        ? createPortal(
            <div data-testid="search-live-player" className="fixed inset-0 z-[1000]">
              <FullscreenLivePlayer
                playlist={chosenSource}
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
