// Reads and writes of stream blocks inside a transaction the caller holds. Each next request is
// made from the last one's success event, which keeps one transaction alive across many tasks, so
// a reader sees a type before a write or after it, and the page answers input between blocks.
import {
  partBlockRange,
  partBlocks,
  typeBlockRange,
  typeBlocks,
  type CatalogueItem,
  type StreamBlock,
  type StreamPart,
} from "./streamBlocks.ts";

/** How long one task may spend cloning blocks into the store. */
const TURN_MS = 8;
/** Blocks per read: ten thousand items take a few milliseconds to clone back. */
const READ_BATCH = 10;

/** Puts the records, as many per task as fit in a turn, the next turn after the last put's success. */
export function putInTurns(store: IDBObjectStore, records: Iterator<unknown>, next = records.next()): void {
  const began = performance.now();
  while (!next.done) {
    const request = store.put(next.value);
    next = records.next();
    if (!next.done && performance.now() - began > TURN_MS) {
      const pending = next;
      request.onsuccess = () => putInTurns(store, records, pending);
      return;
    }
  }
}

/** Replaces every block of the type with those of these items, already in catalogue order. */
export function replaceTypeBlocks(store: IDBObjectStore, playlistId: string, type: string, ordered: readonly CatalogueItem[]): void {
  store.delete(typeBlockRange(playlistId, type));
  putInTurns(store, typeBlocks(playlistId, type, ordered));
}

/** Replaces the blocks of one part with these items, already in catalogue order. */
export function replacePartBlocks(store: IDBObjectStore, playlistId: string, type: string, part: StreamPart, ordered: readonly CatalogueItem[]): void {
  store.delete(partBlockRange(playlistId, type, part));
  putInTurns(store, partBlocks(playlistId, type, part, ordered));
}

/**
 * Hands `visit` the items of each batch of a part's blocks in order, then calls `done`; errors
 * end the transaction, where its caller hears of them.
 */
export function readPartBatches(
  store: IDBObjectStore,
  playlistId: string,
  type: string,
  part: StreamPart,
  visit: (items: CatalogueItem[]) => void,
  done: () => void,
  from = 0,
): void {
  const request = store.getAll(partBlockRange(playlistId, type, part, from), READ_BATCH);
  request.onsuccess = () => {
    const blocks = request.result as StreamBlock[];
    for (const block of blocks) visit(block.items);
    if (blocks.length < READ_BATCH) done();
    else readPartBatches(store, playlistId, type, part, visit, done, blocks[blocks.length - 1]!.block + 1);
  };
}

/** Visits a part's items batch by batch in one transaction; resolves once the last is visited. */
export function visitPart(
  store: IDBObjectStore,
  playlistId: string,
  type: string,
  part: StreamPart,
  visit: (items: CatalogueItem[]) => void,
): Promise<void> {
  return new Promise((resolve, reject) => {
    const { transaction } = store;
    transaction.addEventListener("error", () => reject(transaction.error));
    transaction.addEventListener("abort", () => reject(transaction.error ?? new Error("transaction aborted")));
    readPartBatches(store, playlistId, type, part, visit, resolve);
  });
}
