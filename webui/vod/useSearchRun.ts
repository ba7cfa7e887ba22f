import { useEffect, useRef, useState } from "react";
import type { Playlist } from "../sources/catalogueCache.ts";
import type { Programme } from "../sources/xmltv.ts";
import { searchableSource, type LoadedSourceData } from "./searchCatalogue.ts";
import { SEARCH_KINDS, searchSource } from "./searchRules.ts";
import type { Results } from "./SearchResults.tsx";

const emptyResults = (): Results => ({ channels: [], programs: [], movies: [], series: [] });

export interface SearchRun {
  results?: Results;
  searching: boolean;
  /** Counts the searches; a newer one makes an older one's late answer void. */
  generation: number;
  /** Resolves true when this search's results are the ones shown. */
  run: (query: string) => Promise<boolean>;
}

/** Searches every source's catalogue; the catalogues are read and made ready while the term is typed. */
export function useSearchRun(
  playlists: Playlist[],
  dataByPlaylist: Record<string, LoadedSourceData | undefined>,
  epgByPlaylist: Record<string, Programme[] | undefined>,
): SearchRun {
  const [results, setResults] = useState<Results>();
  const [searching, setSearching] = useState(false);
  const generation = useRef(0);

  useEffect(() => {
    for (const playlist of playlists) void searchableSource(playlist, dataByPlaylist[playlist.id], epgByPlaylist[playlist.id]).catch(() => null);
  }, [playlists, dataByPlaylist, epgByPlaylist]);

  const run = async (query: string) => {
    const needle = query.trim().toLowerCase();
    if (!needle) {
      generation.current += 1;
      setResults(emptyResults());
      setSearching(false);
      return false;
    }
    const number = ++generation.current;
    setSearching(true);
    const sources = await Promise.all(
      playlists.map((playlist) => searchableSource(playlist, dataByPlaylist[playlist.id], epgByPlaylist[playlist.id]).catch(() => null)),
    );
    if (number !== generation.current) return false;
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
    return true;
  };

  return { results, searching, generation: generation.current, run };
}
