// The stored guide of a playlist: a head record under the playlist's id and the programmes in
// pieces beside it, each stored and read in a task of its own, because a whole week's guide
// cloned in one go holds the thread that stores or reads it for a quarter of a second. A guide
// stored whole by an older version is still read as it is.
import { STORE_EPG, requestResult, transactionDone } from "./providerDb.ts";
import type { Programme } from "./xmltv.ts";

export const GUIDE_PIECE = 10_000;

interface GuideHead {
  playlistId: string;
  fetched_at: string;
  pieces?: number;
  programs?: Programme[];
}

const pieceKey = (playlistId: string, index: number) => `${playlistId}\u0000${index}`;
const pieceRange = (playlistId: string) => IDBKeyRange.bound(`${playlistId}\u0000`, `${playlistId}\u0000\uffff`);

/** Replaces the playlist's guide in one transaction: readers see the old one or the new one. */
export async function putGuide(db: IDBDatabase, playlistId: string, programs: Programme[]): Promise<void> {
  const transaction = db.transaction(STORE_EPG, "readwrite");
  const store = transaction.objectStore(STORE_EPG);
  store.delete(pieceRange(playlistId));
  const pieces = Math.ceil(programs.length / GUIDE_PIECE);
  // Each piece is put once the one before is stored, so each is cloned in its own task.
  const putPiece = (index: number) => {
    if (index === pieces) {
      store.put({ playlistId, fetched_at: new Date().toISOString(), pieces } satisfies GuideHead);
      return;
    }
    const programmesOfPiece = programs.slice(index * GUIDE_PIECE, (index + 1) * GUIDE_PIECE);
    store.put({ playlistId: pieceKey(playlistId, index), programs: programmesOfPiece }).onsuccess = () => putPiece(index + 1);
  };
  putPiece(0);
  await transactionDone(transaction);
}

/** The playlist's stored guide, or null when there is none or a piece of it is missing. */
export async function getGuide(db: IDBDatabase, playlistId: string): Promise<Programme[] | null> {
  const read = <T>(key: string) => requestResult<T | undefined>(db.transaction(STORE_EPG).objectStore(STORE_EPG).get(key));
  const head = await read<GuideHead>(playlistId);
  if (!head) return null;
  if (Array.isArray(head.programs)) return head.programs;
  const programs: Programme[] = [];
  for (let index = 0; index < (head.pieces ?? 0); index++) {
    const piece = await read<{ programs?: Programme[] }>(pieceKey(playlistId, index));
    if (!Array.isArray(piece?.programs)) return null;
    programs.push(...piece.programs);
  }
  return programs;
}
