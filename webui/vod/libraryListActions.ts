import { toggleFavorite } from "../sources/favorites.ts";
import type { LibraryDetailArgs } from "./LibraryPage.tsx";
import { removeWatchHistoryItem, resetWatchHistoryItem } from "./watchHistorySync.ts";

export interface LibraryAction {
  label: string;
  name?: string;
  enabled: boolean;
  run: () => void | Promise<void>;
}

/** The "My list" and watch-history actions a film or a series detail ends with. */
export function libraryListActions(
  props: LibraryDetailArgs,
  item: { type: "vod" | "series"; itemId: string; title: string; poster?: string },
): LibraryAction[] {
  const playlistId = props.source.id;
  const isFavorite = props.favorites.has(item.itemId);
  const historyKey = { playlistId, type: item.type, itemId: item.itemId };
  return [
    {
      label: isFavorite ? "Remove from My list" : "Add to My list",
      enabled: true,
      run: async () => {
        await toggleFavorite(playlistId, item.itemId, item.type, item.title, item.poster ?? "");
        const next = new Set(props.favorites);
        if (isFavorite) next.delete(item.itemId);
        else next.add(item.itemId);
        props.onFavoritesChange(next);
      },
    },
    ...(props.inHistory
      ? [
          { label: "Reset catch-up", enabled: true, run: async () => (await resetWatchHistoryItem(historyKey), props.onHistoryChange()) },
          {
            label: "Remove from history",
            enabled: true,
            run: async () => {
              await removeWatchHistoryItem(historyKey);
              props.onHistoryChange();
              props.onBack();
            },
          },
        ]
      : []),
  ];
}
