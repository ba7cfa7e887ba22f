// Carries a stream store of one record per item, as earlier versions kept it, over into blocks
// during the database's upgrade, a playlist's type at a time, so no cached item is lost and none
// has to be fetched again.
import { putInTurns } from "./streamBlockStore.ts";
import { orderCatalogue, typeBlocks, type CatalogueItem } from "./streamBlocks.ts";

/** Entries read per request; the store's key order keeps a playlist's type together. */
const READ_BATCH = 5_000;

interface ItemEntry extends CatalogueItem {
  playlistId: string;
  type: string;
  itemKey: string;
  title_sort: string;
}

function itemOf(entry: ItemEntry): CatalogueItem {
  const { playlistId: _playlistId, type: _type, itemKey: _itemKey, title_sort: _titleSort, ...item } = entry;
  return item;
}

/** Converts `from` into blocks in `to`, then deletes it; all inside the upgrade's transaction. */
export function convertItemEntries(transaction: IDBTransaction, from: string, to: IDBObjectStore): void {
  const source = transaction.objectStore(from);
  let group: { playlistId: string; type: string; items: CatalogueItem[] } | undefined;
  const flush = () => {
    if (group) putInTurns(to, typeBlocks(group.playlistId, group.type, orderCatalogue(group.items)));
    group = undefined;
  };
  const readFrom = (after?: IDBValidKey) => {
    const request = source.getAll(after === undefined ? undefined : IDBKeyRange.lowerBound(after, true), READ_BATCH);
    request.onsuccess = () => {
      const entries = request.result as ItemEntry[];
      for (const entry of entries) {
        if (group?.playlistId !== entry.playlistId || group.type !== entry.type) {
          flush();
          group = { playlistId: entry.playlistId, type: entry.type, items: [] };
        }
        group.items.push(itemOf(entry));
      }
      if (entries.length === READ_BATCH) {
        const last = entries[entries.length - 1]!;
        readFrom([last.playlistId, last.type, last.itemKey]);
        return;
      }
      flush();
      transaction.db.deleteObjectStore(from);
    };
  };
  readFrom();
}
