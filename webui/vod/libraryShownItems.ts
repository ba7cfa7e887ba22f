// Which of the row's items the chosen category shows, and in which order: the history in the order
// last played, with snapshots of what the row no longer holds; the others filtered and sorted.
import type { PlaybackStateRecord } from "../media/playbackState.ts";
import { text } from "../sources/recordFields.ts";
import { effectiveSortMode, sortItems, type LibraryItem, type SortMode } from "./libraryRules.ts";

export function shownItemsOf(
  categoryId: string,
  rowItems: LibraryItem[],
  historyRecords: PlaybackStateRecord[],
  favorites: Set<string>,
  downloadedIds: Set<string>,
  sortMode: SortMode,
): LibraryItem[] {
  if (categoryId === "history") {
    const order = new Map(historyRecords.map((r, i) => [r.itemId, i]));
    const present = rowItems.filter((item) => order.has(item.itemId));
    const known = new Set(present.map((item) => item.itemId));
    const snapshots: LibraryItem[] = historyRecords
      .filter((r) => !known.has(r.itemId))
      .map((r) => ({
        stream_id: r.itemId,
        itemId: r.itemId,
        name: r.title,
        title: r.title,
        category_id: "history",
        stream_icon: r.thumbnail,
        poster: r.thumbnail,
        isHistorySnapshot: true,
      }));
    return [...present, ...snapshots].sort((a, b) => (order.get(a.itemId) ?? Infinity) - (order.get(b.itemId) ?? Infinity));
  }
  const kept =
    categoryId === "my-list"
      ? rowItems.filter((item) => favorites.has(item.itemId))
      : categoryId === "downloaded"
        ? rowItems.filter((item) => downloadedIds.has(item.itemId))
        : categoryId === "all"
          ? rowItems
          : rowItems.filter((item) => text(item.category_id) === categoryId);
  return sortItems(kept, effectiveSortMode(sortMode, kept));
}
