import { useCallback, useState } from "react";
import { getFavoriteIds } from "../sources/favorites.ts";

export type FavoriteSets = Record<string, Set<string>>;

/** The favourite ids per source and kind ("p1:live", "p1:vod"), each read once when first wanted. */
export function useFavoriteSets() {
  const [favorites, setFavorites] = useState<FavoriteSets>({});
  const load = (playlistId: string, type: "live" | "vod") => {
    const key = `${playlistId}:${type}`;
    if (favorites[key]) return;
    void getFavoriteIds(playlistId, type).then((ids) => setFavorites((all) => ({ ...all, [key]: ids })));
  };
  const change = useCallback((key: string, ids: Set<string>) => setFavorites((all) => ({ ...all, [key]: ids })), []);
  return { favorites, load, change };
}
