// A full fetch reads a source's sections one after the other. A provider that fails one of them (a
// films list answered by a maintenance page, live TV refused) has not failed the others: those are
// stored, and the failed one keeps what the cache holds.
import type { CatalogueSection } from "./providerAdapter.ts";

/**
 * The section as read or, when reading it failed, an empty section carrying the failure. A failure
 * that `endsFetch` names (credentials rejected: every section would fail alike, and a session may
 * be renewed on it) ends the whole fetch instead.
 */
export async function readSectionOrFailure<T>(
  read: () => Promise<CatalogueSection<T>>,
  endsFetch: (error: unknown) => boolean,
): Promise<CatalogueSection<T>> {
  try {
    return await read();
  } catch (error) {
    if (endsFetch(error)) throw error;
    return { categories: [], streams: [], failure: error };
  }
}

/** A fetch none of whose sections could be read has failed as a whole, as its first section did. */
export function requireOneSectionRead(sections: readonly CatalogueSection<unknown>[]): void {
  if (sections.length > 0 && sections.every((section) => section.failure !== undefined)) throw sections[0]!.failure;
}


/** The number of items a section read, for progress; unknown when it failed. */
export const itemsRead = (section: CatalogueSection<unknown>): number | undefined =>
  section.failure === undefined ? section.streams.length : undefined;
