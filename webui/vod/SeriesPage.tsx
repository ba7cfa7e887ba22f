import { useEffect, useMemo, useRef, useState } from "react";
import { fetchSeriesInfo } from "../sources/catalogueDetails.ts";
import { itemStreamUrl } from "../media/itemStreamUrl.ts";
import { isDesktopShell, isIos } from "../native/platform.ts";
import type { CatalogueItem } from "../sources/providerDb.ts";
import { getProviderAdapter, MEDIA_SERVERS } from "../sources/providerRegistry.ts";
import { downloadId, isReadyDownload, playableSource } from "../media/downloads.ts";
import { openExternally } from "./externalPlayer.ts";
import { LibraryPage, newLibraryCaches, resetLibraryCache, type LibraryConfig, type LibraryDetailArgs, type LibraryPageProps } from "./LibraryPage.tsx";
import { libraryListActions, type LibraryAction } from "./libraryListActions.ts";
import { getEpisodeState, getPlaybackState, listEpisodeStates, recordPlaybackStart } from "../media/playbackState.ts";
import { getPlaybackOptions, needsVlcToPlay } from "./playability.ts";
import { buildSeasons, seriesDetailsFromInfo, toSeriesItem, type Episode, type Season, type SeriesItem } from "./seriesRules.ts";
import { downloadActionView, downloadExtension } from "./useDownloads.ts";
import { DetailActionRow, TitleDetailFrame, VlcRequiredNotice } from "./TitleDetailFrame.tsx";
import { TitlePlayer } from "./TitlePlayer.tsx";
import { WatchStatusBadge } from "./WatchStatusBadge.tsx";
import { recordWatchHistory } from "./watchHistorySync.ts";
import { text } from "../sources/recordFields.ts";

// The series section: the shared library grid with seasons, episodes and their playback.

export type SeriesPageProps = LibraryPageProps;

const SIDEBAR_KEY = "orvane_series_sidebar_state";
const caches = newLibraryCaches();
const seasonsCache = new Map<string, Season[]>();
const seriesDetailsCache = new Map<string, CatalogueItem>();

const SERIES: LibraryConfig = {
  type: "series",
  testId: "series-page",
  mouseClass: "series-page-mouse",
  toItem: toSeriesItem,
  sortKey: "orvane_series_sort_mode",
  sidebarKey: SIDEBAR_KEY,
  focusIdField: "focusedSeriesId",
  focusIndexField: "focusedSeriesIndex",
  caches,
  placeholderLabel: "SHOW",
  placeholderNumbers: false,
  texts: {
    all: "All series",
    heading: "Series",
    one: "Show",
    many: "Shows",
    choose: "Select a poster below to see show details and episodes.",
    preparing: "Preparing series...",
    empty: "No series in this category",
    navLabel: "Series categories",
    failedDetect: "[series] failed to detect playlists with series content",
    failedCategories: "[series] failed to load series categories",
    failedCache: "[series] failed to load series cache",
    failedPage: "[series] failed to load series page",
    failedMore: "[series] failed to load more series",
  },
};

export function resetSeriesCache(): void {
  resetLibraryCache(caches, SIDEBAR_KEY);
  seasonsCache.clear();
  seriesDetailsCache.clear();
}

export function SeriesPage(props: SeriesPageProps) {
  return <LibraryPage {...props} config={SERIES} renderDetail={(args) => <SeriesDetail key={args.item.itemId} {...args} />} />;
}

function SeriesDetail(props: LibraryDetailArgs) {
  const { source, downloads, playerOpen } = props;
  const rowItem = props.item as SeriesItem;
  const playlistId = source.id;
  const seriesId = rowItem.itemId;
  const cacheKey = `${playlistId}:${seriesId}`;
  const [seasons, setSeasons] = useState<Season[] | undefined>(() => seasonsCache.get(cacheKey));
  const [details, setDetails] = useState<CatalogueItem | undefined>(() => seriesDetailsCache.get(cacheKey));
  const [failed, setFailed] = useState(false);
  const [selection, setSelection] = useState({ season: 0, episode: 0 });

  useEffect(() => {
    if (rowItem.isHistorySnapshot || seasonsCache.has(cacheKey)) return;
    let current = true;
    fetchSeriesInfo(source, seriesId).then(
      (answer) => {
        const built = buildSeasons(answer.episodes);
        const info = seriesDetailsFromInfo(answer.info);
        seasonsCache.set(cacheKey, built);
        seriesDetailsCache.set(cacheKey, info);
        if (!current) return;
        setSeasons(built);
        setDetails(info);
      },
      () => current && setFailed(true),
    );
    return () => {
      current = false;
    };
  }, [cacheKey, rowItem.isHistorySnapshot, source, seriesId]);
  const loading = !seasons && !failed && !rowItem.isHistorySnapshot;

  // Resume where the series was left: its record names the current episode.
  useEffect(() => {
    if (!seasons) return;
    const childId = getPlaybackState(playlistId, "series", seriesId)?.childId;
    if (!childId) return;
    seasons.forEach((season, s) => {
      const e = season.episodes.findIndex((episode) => episode.id === childId);
      if (e >= 0) setSelection({ season: s, episode: e });
    });
  }, [seasons, playlistId, seriesId]);

  const series = useMemo(() => {
    if (!details) return rowItem;
    const merged = toSeriesItem({ ...rowItem, ...details, name: text(details.name) || rowItem.name, category_id: details.category_id ?? rowItem.category_id });
    return { ...merged, itemId: seriesId, isHistorySnapshot: rowItem.isHistorySnapshot };
  }, [details, rowItem, seriesId]);

  const episode: Episode | undefined = seasons?.[selection.season]?.episodes[selection.episode];
  const code = episode ? `S${episode.season}E${episode.episodeNum}` : "episode";
  const streamUrl = episode
    ? itemStreamUrl(source, "series", { stream_id: episode.id, url: episode.directSource, container_extension: episode.extension })
    : "";
  const id = downloadId("series", playlistId, seriesId, episode?.id);
  const record = episode ? downloads.recordOf(id) : undefined;
  const adapter = getProviderAdapter(source.type);
  const mediaServer = MEDIA_SERVERS.has(source.type);
  const [providerUrl, setProviderUrl] = useState<{ episodeId: string; url?: string }>();
  const played = providerUrl && providerUrl.episodeId === episode?.id && providerUrl.url ? providerUrl.url : playableSource(streamUrl, record);
  const ready = isReadyDownload(record);
  const needsVlc = Boolean(episode) && (isDesktopShell() || isIos()) && needsVlcToPlay(ready ? record : undefined, { container_extension: episode?.extension, url: streamUrl });
  const options = getPlaybackOptions({ source: played, containerExtension: episode?.extension, providerType: source.type });
  const canPlay = Boolean(episode) && !series.isHistorySnapshot && options.canPlay && !needsVlc;

  const target = episode
    ? {
        id,
        type: "series" as const,
        playlistId,
        itemId: seriesId,
        episodeId: episode.id,
        title: `${series.title} - ${episode.title}`,
        fileName: `${series.title}-${episode.title}.${downloadExtension(episode.extension)}`,
        url: streamUrl,
      }
    : undefined;
  const { ensureProbe } = downloads;
  useEffect(() => ensureProbe(target, Boolean(adapter?.capabilities.downloads)), [ensureProbe, target?.id, target?.url, adapter]);
  const downloadView = downloadActionView(record, downloads.probes[id]);

  const recordStart = (chosen: Episode) => {
    const started = recordPlaybackStart({
      playlistId,
      type: "series",
      itemId: seriesId,
      title: series.title,
      thumbnail: series.poster,
      childId: chosen.id,
      childTitle: chosen.title,
      season: chosen.season,
      episode: chosen.episodeNum,
    });
    void recordWatchHistory(started, { reason: "start" }, getEpisodeState(playlistId, seriesId, chosen.id) ?? undefined);
    props.onHistoryChange();
  };

  const select = (s: number, e: number) => setSelection({ season: s, episode: e });
  const episodeAt = (s: number, e: number) => seasons?.[s]?.episodes[e];

  const play = async (s = selection.season, e = selection.episode) => {
    const chosen = episodeAt(s, e);
    if (!chosen || (!streamUrlOf(chosen) && !mediaServer) || needsVlcFor(chosen)) return;
    select(s, e);
    recordStart(chosen);
    if (mediaServer && adapter?.getStreamUrl) {
      const url = await adapter.getStreamUrl(source, "vod", chosen.id).catch(() => undefined);
      setProviderUrl({ episodeId: chosen.id, url });
    }
    props.onPlayerChange(true);
  };

  const streamUrlOf = (chosen: Episode) =>
    itemStreamUrl(source, "series", { stream_id: chosen.id, url: chosen.directSource, container_extension: chosen.extension });
  const readyRecordOf = (chosen: Episode) => {
    const found = downloads.recordOf(downloadId("series", playlistId, seriesId, chosen.id));
    return isReadyDownload(found) ? found : undefined;
  };
  const needsVlcFor = (chosen: Episode) => {
    if (!(isDesktopShell() || isIos())) return false;
    return needsVlcToPlay(readyRecordOf(chosen), { container_extension: chosen.extension, url: streamUrlOf(chosen) });
  };

  const openExternal = async (s = selection.season, e = selection.episode) => {
    const chosen = episodeAt(s, e);
    if (!chosen) return;
    const local = readyRecordOf(chosen)?.localPath;
    let targetUrl = local ?? playableSource(streamUrlOf(chosen), downloads.recordOf(downloadId("series", playlistId, seriesId, chosen.id)));
    if (!targetUrl && mediaServer && adapter?.getStreamUrl) targetUrl = await adapter.getStreamUrl(source, "vod", chosen.id).catch(() => "");
    if (!targetUrl) return;
    select(s, e);
    // Only a title handed on to a player outside has started (no VLC: a toast and nothing else).
    if (await openExternally(targetUrl, Boolean(local), local ? undefined : chosen.extension)) recordStart(chosen);
  };

  const externalText = needsVlc || options.externalLabel === "Open in VLC" ? `Open ${code} in VLC` : `Open ${code} in external player`;
  const actions: LibraryAction[] = [
    { label: `Play ${code}`, name: "Play episode", enabled: canPlay, run: () => play() },
    { label: externalText, enabled: Boolean(episode) && options.canOpenExternal, run: () => openExternal() },
    ...(target ? [{ label: downloadView.label, enabled: downloadView.enabled, run: () => downloads.press(target) }] : []),
    ...libraryListActions(props, { type: "series", itemId: seriesId, title: series.title, poster: series.poster }),
  ];

  const episodesRef = useRef<HTMLDivElement>(null);
  const focusEpisode = (s: number, e: number) => {
    select(s, e);
    requestAnimationFrame(() => episodesRef.current?.querySelector<HTMLButtonElement>(`[data-episode="${s}-${e}"]`)?.focus());
  };
  // The episode area's own moves; the page's handler leaves keys inside it alone.
  const onEpisodeKey = (event: React.KeyboardEvent) => {
    if (!seasons) return;
    // Tab and the mouse move the focus without selecting: the moves start from the focused
    // episode, and Enter on any other button of the area is that button's.
    const focusedEpisode = event.target instanceof Element ? event.target.closest("[data-episode]")?.getAttribute("data-episode") : null;
    if (!focusedEpisode && event.key === "Enter" && event.target instanceof HTMLButtonElement) return;
    const [s, e] = focusedEpisode ? focusedEpisode.split("-").map(Number) as [number, number] : [selection.season, selection.episode];
    const count = seasons[s]?.episodes.length ?? 0;
    const moves: Record<string, () => void> = {
      ArrowRight: () => focusEpisode(s, Math.min(count - 1, e + 1)),
      ArrowLeft: () => focusEpisode(s, Math.max(0, e - 1)),
      ArrowDown: () => s + 1 < seasons.length && focusEpisode(s + 1, 0),
      ArrowUp: () =>
        s > 0 ? focusEpisode(s - 1, 0) : props.actionsRef.current?.querySelector<HTMLButtonElement>("button")?.focus(),
      Enter: () => void play(s, e),
    };
    const move = moves[event.key];
    if (!move) return;
    event.preventDefault();
    event.stopPropagation();
    move();
  };
  const onActionsKey = (event: React.KeyboardEvent) => {
    if (event.key !== "ArrowDown" || !seasons?.length) return;
    event.preventDefault();
    focusEpisode(0, 0);
  };

  if (playerOpen && episode) {
    const state = getPlaybackState(playlistId, "series", seriesId);
    // Each episode resumes from its own record; the series' record speaks for its current one.
    const own = getEpisodeState(playlistId, seriesId, episode.id)?.positionSeconds;
    const resume = own ?? (state?.childId === episode.id ? state.positionSeconds : undefined) ?? 0;
    return (
      <TitlePlayer
        source={source}
        entry={{ type: "series", itemId: seriesId, childId: episode.id }}
        src={played}
        testId="series-player"
        mediaType="Show"
        title={series.title || "Show"}
        subtitle={`S${episode.season} E${episode.episodeNum} · ${episode.title}`}
        metadata={[series.year ?? "", episode.duration ?? "", text(series.genre), source.name].filter(Boolean)}
        poster={series.backdrop || series.poster || episode.image}
        resumePosition={resume}
        onHistoryChange={props.onHistoryChange}
        onClose={() => props.onPlayerChange(false)}
      />
    );
  }

  const episodeStates = new Map(listEpisodeStates(playlistId, seriesId).map((state) => [state.episodeId, state]));
  return (
    <TitleDetailFrame kind="Show" title={series.title} backdrop={series.backdrop || series.poster} historySnapshot={series.isHistorySnapshot} onBack={props.onBack}>
      {failed && <p className="text-red-300">Series details are not available for this provider.</p>}
      {loading && <p className="text-zinc-400">Loading details...</p>}
      <p className="text-zinc-300">
        {[text(series.rating), [series.year, series.duration, text(series.genre)].filter(Boolean).join(" • ")].filter(Boolean).join(" · ")}
      </p>
      {needsVlc && isDesktopShell() && <VlcRequiredNotice />}
      {text(series.plot) ? (
        <p className="max-w-3xl text-zinc-200">{text(series.plot)}</p>
      ) : (
        loading && <p className="text-zinc-400">Loading metadata...</p>
      )}
      <DetailActionRow actions={actions} actionsRef={props.actionsRef} focusedAction={props.focusedAction} onKeyDown={onActionsKey} />
      <div ref={episodesRef} data-own-keys className="flex flex-col gap-4" onKeyDown={onEpisodeKey}>
        {loading && <p className="text-zinc-400">Loading episodes...</p>}
        {failed && <p className="text-red-300">Episodes are not available for this provider.</p>}
        {seasons && seasons.length === 0 && <p className="text-zinc-400">No episodes found for this series.</p>}
        {seasons?.map((season, s) => (
          <section key={`${season.label}-${s}`} aria-label={season.label}>
            <div className="mb-2 flex items-baseline gap-3">
              <button type="button" className="focusable text-lg font-semibold" onClick={() => focusEpisode(s, 0)}>
                {season.label}
              </button>
              <span className="text-sm text-zinc-400">
                {s === selection.season ? `${selection.episode + 1} / ${season.episodes.length}` : `${season.episodes.length} episodes`}
              </span>
            </div>
            <div className="flex gap-3 overflow-x-auto pb-2">
              {season.episodes.map((ep, e) => {
                const state = episodeStates.get(ep.id);
                const statusText = state?.status === "watched" ? ", Watched" : state?.status === "in_progress" ? ", In progress" : "";
                const progress =
                  state?.positionSeconds && state.durationSeconds ? (state.positionSeconds / state.durationSeconds) * 100 : undefined;
                const chosen = s === selection.season && e === selection.episode;
                return (
                  <button
                    key={ep.id || e}
                    type="button"
                    data-episode={`${s}-${e}`}
                    aria-label={`E${ep.episodeNum} ${ep.title}${statusText}`}
                    className={`focusable w-[190px] shrink-0 overflow-hidden rounded-lg bg-zinc-900 text-left ${chosen ? "ring-2 ring-white" : ""}`}
                    onClick={() => (needsVlcFor(ep) ? void openExternal(s, e) : void play(s, e))}
                  >
                    <div className="relative flex h-[105px] items-center justify-center bg-zinc-800">
                      {ep.image ? <img src={ep.image} alt="" className="h-full w-full object-cover" /> : <span className="text-2xl font-bold">E{ep.episodeNum}</span>}
                      <WatchStatusBadge status={state?.status} progressPercent={progress} size="episode" />
                    </div>
                    <div className="p-2 text-xs">
                      <p className="truncate">
                        E{ep.episodeNum}. {ep.title}
                      </p>
                      {ep.duration && <p className="text-zinc-400">{ep.duration}</p>}
                    </div>
                  </button>
                );
              })}
            </div>
          </section>
        ))}
      </div>
    </TitleDetailFrame>
  );
}
