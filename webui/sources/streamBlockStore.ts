// Reads and writes of stream blocks inside a transaction the caller holds. Each next request is
// made from the last one's success event, which keeps one transaction alive across many tasks, so
// a reader sees a type before a write or after it, and the page answers input between blocks.
import {
  BLOCK_SIZE,
  WHOLE_TYPE,
  blockSpan,
  categorySpan,
  categoryTableKey,
  partBlockRange,
  typeBlockRange,
  typeBlocks,
  type CatalogueItem,
  type CategoryKey,
  type CategoryTable,
  type StreamBlock,
  type StreamSpan,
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

/** Where the type (no category) or one category lies; nothing for a category the table lacks. */
function findSpan(store: IDBObjectStore, playlistId: string, type: string, categoryId: CategoryKey | undefined, then: (span?: StreamSpan) => void): void {
  if (categoryId === undefined) return then({ part: WHOLE_TYPE, start: 0, end: Infinity });
  const request = store.get(categoryTableKey(playlistId, type));
  request.onsuccess = () => then(categorySpan(request.result as CategoryTable | undefined, categoryId));
}

/** Hands `visit` the span's items a batch of blocks at a time, in order, then calls `done`. */
function readSpan(store: IDBObjectStore, playlistId: string, type: string, span: StreamSpan, visit: (items: CatalogueItem[]) => void, done: () => void, from = Math.floor(span.start / BLOCK_SIZE)): void {
  if (from * BLOCK_SIZE >= span.end) return done();
  const last = span.end === Infinity ? Infinity : Math.floor((span.end - 1) / BLOCK_SIZE);
  const request = store.getAll(partBlockRange(playlistId, type, span.part, from, last), READ_BATCH);
  request.onsuccess = () => {
    const blocks = request.result as StreamBlock[];
    for (const block of blocks) {
      const first = block.block * BLOCK_SIZE;
      visit(first >= span.start && first + block.items.length <= span.end ? block.items : block.items.slice(Math.max(0, span.start - first), span.end - first));
    }
    if (blocks.length < READ_BATCH) done();
    else readSpan(store, playlistId, type, span, visit, done, blocks[blocks.length - 1]!.block + 1);
  };
}

/** Settles with the store's transaction: `work` resolves, or the transaction's error rejects. */
function inTransaction<T>(store: IDBObjectStore, work: (resolve: (value: T) => void) => void): Promise<T> {
  return new Promise((resolve, reject) => {
    const { transaction } = store;
    transaction.addEventListener("error", () => reject(transaction.error));
    transaction.addEventListener("abort", () => reject(transaction.error ?? new Error("transaction aborted")));
    work(resolve);
  });
}

/**
 * Hands `visit` the items of the type (or one category) batch by batch, then calls `done` from the
 * last read's success, where the transaction still takes requests.
 */
export function readItems(
  store: IDBObjectStore,
  playlistId: string,
  type: string,
  categoryId: CategoryKey | undefined,
  visit: (items: CatalogueItem[]) => void,
  done: () => void,
): void {
  findSpan(store, playlistId, type, categoryId, (span) => (span ? readSpan(store, playlistId, type, span, visit, done) : done()));
}

/** Visits the items of the type (or one category) batch by batch in one transaction. */
export function visitItems(store: IDBObjectStore, playlistId: string, type: string, categoryId: CategoryKey | undefined, visit: (items: CatalogueItem[]) => void): Promise<void> {
  return inTransaction(store, (resolve) => readItems(store, playlistId, type, categoryId, visit, () => resolve()));
}

/** Items [offset, offset + limit) of the type (or one category), from the blocks that hold them. */
export function readPage(
  store: IDBObjectStore,
  playlistId: string,
  type: string,
  categoryId: CategoryKey | undefined,
  offset: number,
  limit: number,
): Promise<{ streams: CatalogueItem[]; hasMore: boolean }> {
  return inTransaction(store, (resolve) =>
    findSpan(store, playlistId, type, categoryId, (span) => {
      if (!span) return resolve({ streams: [], hasMore: false });
      const start = span.start + offset;
      const { first, last } = blockSpan(start, start + limit);
      const request = store.getAll(partBlockRange(playlistId, type, span.part, first, last));
      request.onsuccess = () => {
        const blocks = request.result as StreamBlock[];
        const end = Math.min(span.end, blocks[0]?.length ?? 0);
        const items = blocks.flatMap((block) => block.items);
        const from = start - first * BLOCK_SIZE;
        resolve({ streams: items.slice(from, Math.max(from, Math.min(from + limit, end - first * BLOCK_SIZE))), hasMore: start + limit < end });
      };
    }),
  );
}
