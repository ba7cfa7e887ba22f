// The catalogues the global search looks through, read from the cache once per playlist and kept
// until the playlist's catalogue is written anew, each made ready for searching once per content.
import { onCatalogueChange } from "../sources/catalogueChanges.ts";
import { yieldToEventLoop } from "../sources/chunks.ts";
import type { Playlist } from "../sources/catalogueCache.ts";
import type { CatalogueItem } from "../sources/providerDb.ts";
import { getCachedStreams } from "../sources/streamIndex.ts";
import type { Programme } from "../sources/xmltv.ts";
import { prepareSource, type PreparedSource } from "./searchRules.ts";

export interface LoadedSourceData {
  categories?: CatalogueItem[];
  streams?: CatalogueItem[];
}

interface StoredCatalogue {
  live: CatalogueItem[];
  vod: CatalogueItem[];
  series: CatalogueItem[];
}

const stored = new Map<string, Promise<StoredCatalogue>>();
const prepared = new Map<string, { inputs: unknown[]; ready: Promise<PreparedSource> }>();

onCatalogueChange(({ playlistId, kind }) => {
  if (kind === "catalogue") stored.delete(playlistId);
});

function readStored(playlistId: string): Promise<StoredCatalogue> {
  let read = stored.get(playlistId);
  if (!read) {
    read = Promise.all((["live", "vod", "series"] as const).map((type) => getCachedStreams(playlistId, type).catch(() => []))).then(
      ([live, vod, series]) => ({ live: live!, vod: vod!, series: series! }),
    );
    stored.set(playlistId, read);
  }
  return read;
}

const sameInputs = (a: unknown[], b: unknown[]) => a.length === b.length && a.every((value, i) => value === b[i]);

/** The playlist ready for searching; the same inputs answer the same preparation. */
export async function searchableSource(playlist: Playlist, loaded: LoadedSourceData | undefined, programmes: Programme[] | undefined): Promise<PreparedSource> {
  const catalogue = await readStored(playlist.id);
  const inputs = [catalogue, playlist.name, loaded?.categories, loaded?.streams, programmes];
  const kept = prepared.get(playlist.id);
  if (kept && sameInputs(kept.inputs, inputs)) return kept.ready;
  const ready = prepareSource(
    {
      playlistId: playlist.id,
      playlistName: playlist.name,
      ...catalogue,
      loadedCategories: loaded?.categories ?? [],
      loadedChannels: loaded?.streams ?? [],
      programmes: programmes ?? [],
    },
    yieldToEventLoop,
  );
  prepared.set(playlist.id, { inputs, ready });
  return ready;
}

/** Forgets every kept catalogue, as a new start of the program would. */
export function resetSearchCatalogues(): void {
  stored.clear();
  prepared.clear();
}
