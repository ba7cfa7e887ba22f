// The account's favourite channels, films and series, kept in the backend collection "favorites".
// Every selection binds its values as filter parameters; none is spliced into the expression.
import { backendClient } from "./backendClient.ts";
import { currentUserId } from "./currentUserId.ts";
import type { ItemId } from "./providerAdapter.ts";

interface FavoriteRecord {
  id: string;
  stream_id: string;
}

/** The `stream_id`s of the user's favourites of the playlist (and type); empty when unknown. */
export async function getFavoriteIds(playlistId: string, type?: string): Promise<Set<string>> {
  const user = currentUserId();
  if (!user) return new Set();
  try {
    const filter =
      type === undefined
        ? backendClient.filter("user = {:user} && playlist = {:playlist}", { user, playlist: playlistId })
        : backendClient.filter("user = {:user} && playlist = {:playlist} && type = {:type}", { user, playlist: playlistId, type });
    const records = await backendClient.collection("favorites").getFullList<FavoriteRecord>({ filter });
    return new Set(records.map((record) => record.stream_id));
  } catch (error) {
    console.warn("favorites load failed", error);
    return new Set();
  }
}

/** Adds the item to the favourites, or removes every copy of it that is there. */
export async function toggleFavorite(
  playlistId: string,
  streamId: ItemId,
  type: string,
  name: string,
  thumbnail: string,
): Promise<void> {
  const user = currentUserId();
  if (!user) throw new Error("Not authenticated");
  const favorites = backendClient.collection("favorites");
  const stream_id = String(streamId);
  const existing = await favorites.getFullList<FavoriteRecord>({
    filter: backendClient.filter("user = {:user} && playlist = {:playlist} && stream_id = {:stream} && type = {:type}", {
      user,
      playlist: playlistId,
      stream: stream_id,
      type,
    }),
  });
  if (existing.length === 0) {
    await favorites.create({ user, playlist: playlistId, stream_id, type, name, thumbnail });
    return;
  }
  for (const record of existing) await favorites.delete(record.id);
}
