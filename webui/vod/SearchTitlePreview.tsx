import { ReliabilityBadge } from "../media/ReliabilityBadge.tsx";
import type { ReliabilityReadRecord } from "../media/reliabilityRecords.ts";
import { opener } from "../native/index.ts";
import type { Playlist } from "../sources/catalogueCache.ts";
import { formatAddedDate, formatReleaseDate } from "../sources/formatting.ts";
import type { CatalogueItem } from "../sources/providerDb.ts";
import { text } from "../sources/recordFields.ts";
import { filmDatabaseUrl } from "./mediaLinks.ts";
import { SearchFilmActions } from "./SearchFilmActions.tsx";
import { InfoRow } from "./TitleDetailFrame.tsx";
import { itemKey, type SearchSelection } from "./searchRules.ts";
import type { FavoriteSets } from "./useFavoriteSets.ts";

export interface SearchFilmDetails {
  details?: CatalogueItem;
  loading: boolean;
  error?: string;
}

interface SearchTitlePreviewProps {
  selection: SearchSelection;
  source?: Playlist;
  reliability: Map<string, ReliabilityReadRecord>;
  filmDetails: SearchFilmDetails;
  favorites: FavoriteSets;
  onFavoritesChange: (key: string, ids: Set<string>) => void;
  onPlay: (url: string) => void;
}

/** A found film, with its details and what can be done with it, or a found show. */
export function SearchTitlePreview({ selection, source, reliability, filmDetails, favorites, onFavoritesChange, onPlay }: SearchTitlePreviewProps) {
  const stream = selection.stream ?? {};
  const film = selection.type === "movies";
  const item = film ? (filmDetails.details ?? stream) : stream;
  const art = film ? text(item.stream_icon) || text(item.cover) : text(item.cover) || text(item.stream_icon);
  const backdrop = [item.backdrop_path].flat().map(text).find(Boolean);
  const adult = item.is_adult === undefined || item.is_adult === null ? undefined : text(item.is_adult) === "1" ? "Adult" : "Safe";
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
          <InfoRow label="Release Date:" value={formatReleaseDate(text(item.releaseDate))} />
          <InfoRow label="Genre:" value={text(item.genre)} />
          <InfoRow label="Cast:" value={text(item.cast)} />
          <InfoRow label="Director:" value={text(item.director)} />
          <InfoRow label="5-star rating:" value={text(item.rating_5based)} />
          <InfoRow label="Country:" value={text(item.country)} />
          {filmDatabaseUrl(text(item.tmdb_id)) && (
            <button
              type="button"
              className="focusable self-start rounded bg-white/10 px-2 py-0.5"
              onClick={() => void opener.openUrl(filmDatabaseUrl(text(item.tmdb_id))).catch((error: unknown) => console.warn("[search] failed to open browser URL", error))}
            >
              TMDB {text(item.tmdb_id)}
            </button>
          )}
          <InfoRow label="Added:" value={formatAddedDate(item.added)} />
          <InfoRow label="Format:" value={text(item.container_extension)} />
          <SearchFilmActions selection={selection} item={item} source={source} favorites={favorites} onFavoritesChange={onFavoritesChange} onPlay={onPlay} />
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
