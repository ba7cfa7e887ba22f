import { useEffect, useState } from "react";
import { fetchMovieDetails } from "../sources/catalogueDetails.ts";
import type { Playlist } from "../sources/catalogueCache.ts";
import { formatRunTime } from "../sources/formatting.ts";
import type { CatalogueItem } from "../sources/providerDb.ts";
import { text } from "../sources/recordFields.ts";

// A film's details, asked of its source once however many views show the film: the search's
// preview and the films page's detail over it share the one answer, even while it is on its way.

const answered = new Map<string, CatalogueItem>();
const pending = new Map<string, Promise<CatalogueItem>>();

const keyOf = (source: Playlist, itemId: string) => `${source.id}:${itemId}`;

function filmDetailsOf(source: Playlist, itemId: string): Promise<CatalogueItem> {
  const key = keyOf(source, itemId);
  let answer = pending.get(key);
  if (!answer) {
    answer = fetchMovieDetails(source, itemId).then(
      (details) => {
        answered.set(key, details as CatalogueItem);
        return details as CatalogueItem;
      },
      (error: unknown) => {
        // A failed answer is not kept: the next view of the film asks again.
        pending.delete(key);
        throw error;
      },
    );
    pending.set(key, answer);
  }
  return answer;
}

export function resetFilmDetails(): void {
  answered.clear();
  pending.clear();
}

export interface FilmDetails {
  details?: CatalogueItem;
  loading: boolean;
  failed: boolean;
}

/** The film's details while `wanted`; none are asked for without a source or an id. */
export function useFilmDetails(source: Playlist | undefined, itemId: string, wanted: boolean): FilmDetails {
  const key = source && itemId ? keyOf(source, itemId) : "";
  const [state, setState] = useState<FilmDetails & { key: string }>(() => ({ key, details: answered.get(key), loading: false, failed: false }));
  useEffect(() => {
    if (!wanted || !source || !key) return;
    const known = answered.get(key);
    if (known) return setState({ key, details: known, loading: false, failed: false });
    let current = true;
    setState({ key, loading: true, failed: false });
    filmDetailsOf(source, itemId).then(
      (details) => current && setState({ key, details, loading: false, failed: false }),
      () => current && setState({ key, loading: false, failed: true }),
    );
    return () => {
      current = false;
    };
  }, [key, wanted, source, itemId]);
  if (state.key !== key) return { details: wanted ? answered.get(key) : undefined, loading: false, failed: false };
  // A view whose ask failed shows the answer another view of the film got since, as a new ask would.
  const since = state.failed ? answered.get(key) : undefined;
  return since ? { details: since, loading: false, failed: false } : state;
}

/** The film as the search shows it: its catalogue entry with the details over it. */
export function withFilmDetails(stream: CatalogueItem, answer: CatalogueItem): CatalogueItem {
  return {
    ...stream,
    ...answer,
    name: text(answer.name) || stream.name,
    category_id: answer.category_id ?? stream.category_id,
    rating: text(answer.rating ?? stream.rating),
    episode_run_time: formatRunTime(answer.episode_run_time ?? stream.episode_run_time),
  };
}
