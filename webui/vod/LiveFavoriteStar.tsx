import { toggleFavorite } from "../sources/favorites.ts";
import type { CatalogueItem } from "../sources/providerDb.ts";
import { text } from "../sources/recordFields.ts";
import { Icon } from "../ui/index.ts";
import type { FavoriteSets } from "./useFavoriteSets.ts";

interface LiveFavoriteStarProps {
  playlistId: string;
  channelId: string;
  stream: CatalogueItem;
  favorites: FavoriteSets;
  onFavoritesChange: (key: string, ids: Set<string>) => void;
}

/** Adds the channel to its source's live favourites or takes it out; the live page hears of it. */
export function LiveFavoriteStar({ playlistId, channelId, stream, favorites, onFavoritesChange }: LiveFavoriteStarProps) {
  if (!channelId) return null;
  const key = `${playlistId}:live`;
  const liveFavorites = favorites[key] ?? new Set<string>();
  const isFavorite = liveFavorites.has(channelId);
  return (
    <button
      type="button"
      aria-label={isFavorite ? "Remove favorite" : "Add favorite"}
      className="focusable self-start rounded bg-white/10 px-2 py-1"
      onClick={async () => {
        await toggleFavorite(playlistId, channelId, "live", text(stream.name), text(stream.stream_icon));
        window.dispatchEvent(new Event("orvane-favorites-changed"));
        const next = new Set(liveFavorites);
        if (isFavorite) next.delete(channelId);
        else next.add(channelId);
        onFavoritesChange(key, next);
      }}
    >
      <Icon name="star" className={isFavorite ? "fill-current" : ""} aria-hidden />
    </button>
  );
}
