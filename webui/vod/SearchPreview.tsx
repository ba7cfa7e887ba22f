import type { ReliabilityReadRecord } from "../media/reliabilityRecords.ts";
import type { Playlist } from "../sources/catalogueCache.ts";
import type { Programme } from "../sources/xmltv.ts";
import { LiveFavoriteStar } from "./LiveFavoriteStar.tsx";
import { SearchChannelPreview } from "./SearchChannelPreview.tsx";
import { SearchProgramPreview } from "./SearchProgramPreview.tsx";
import { itemKey, type SearchSelection } from "./searchRules.ts";
import { SearchTitlePreview, type SearchFilmDetails } from "./SearchTitlePreview.tsx";
import type { FavoriteSets } from "./useFavoriteSets.ts";

interface SearchPreviewProps {
  selection?: SearchSelection;
  current?: Programme;
  reliability: Map<string, ReliabilityReadRecord>;
  livePreview?: React.ReactNode;
  searched: boolean;
  playlists: Playlist[];
  filmDetails: SearchFilmDetails;
  favorites: FavoriteSets;
  onFavoritesChange: (key: string, ids: Set<string>) => void;
  onPlay: (url: string) => void;
}

/** The panel beside the results: the chosen result's preview, or what to do before there is one. */
export function SearchPreview({ selection, current, reliability, livePreview, searched, playlists, filmDetails, favorites, onFavoritesChange, onPlay }: SearchPreviewProps) {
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
  if (selection.type === "channels" || selection.type === "programs") {
    const stream = selection.stream ?? {};
    const channelId = itemKey(stream);
    const star = <LiveFavoriteStar playlistId={selection.playlistId} channelId={channelId} stream={stream} favorites={favorites} onFavoritesChange={onFavoritesChange} />;
    return selection.type === "programs" ? (
      <SearchProgramPreview selection={selection} star={star} />
    ) : (
      <SearchChannelPreview selection={selection} channelId={channelId} current={current} reliability={reliability} livePreview={livePreview} star={star} />
    );
  }
  return (
    <SearchTitlePreview
      selection={selection}
      source={playlists.find((p) => p.id === selection.playlistId)}
      reliability={reliability}
      filmDetails={filmDetails}
      favorites={favorites}
      onFavoritesChange={onFavoritesChange}
      onPlay={onPlay}
    />
  );
}
