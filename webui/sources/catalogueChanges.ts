// Word that a playlist's catalogue or guide was written anew, from whatever wrote it to the pages
// that show it: the pages hold their own copies, which would otherwise stay as they were until the
// program starts again.

export type CatalogueChangeKind = "catalogue" | "guide";

export interface CatalogueChange {
  playlistId: string;
  kind: CatalogueChangeKind;
}

type Listener = (change: CatalogueChange) => void;

const listeners = new Set<Listener>();

/** Called by every writer of the catalogue cache once its write is stored. */
export function announceCatalogueChange(playlistId: string, kind: CatalogueChangeKind): void {
  for (const listener of [...listeners]) {
    try {
      listener({ playlistId, kind });
    } catch (error) {
      console.error("[provider-data] catalogue change listener failed", error);
    }
  }
}

/** Hears every change from now on; answers the function that stops hearing. */
export function onCatalogueChange(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
