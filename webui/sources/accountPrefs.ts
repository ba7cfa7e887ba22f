// The account's display and category preferences of each playlist, from the backend.
import { backendClient } from "./backendClient.ts";
import { currentUserId } from "./currentUserId.ts";
import type { CategoryPrefs } from "./catalogueCache.ts";

export interface CategoryPrefRecord {
  id: string;
  user: string;
  playlist: string;
  type: string;
  category_id: string;
  hidden?: boolean;
  sort_order?: number;
}

/** The `settings` of the user's "display_prefs" record for the playlist; {} when none. */
export async function getDisplayPrefs(playlistId: string): Promise<Record<string, unknown>> {
  const user = currentUserId();
  if (!user) return {};
  const { items } = await backendClient.collection("display_prefs").getList<{ settings?: unknown }>(1, 1, {
    filter: backendClient.filter("user = {:user} && playlist = {:playlist}", { user, playlist: playlistId }),
  });
  const settings = items[0]?.settings;
  return settings && typeof settings === "object" && !Array.isArray(settings) ? (settings as Record<string, unknown>) : {};
}

export async function getCategoryPrefRecords(playlistId: string, type: string): Promise<CategoryPrefRecord[]> {
  const user = currentUserId();
  if (!user) return [];
  return backendClient.collection("category_prefs").getFullList<CategoryPrefRecord>({
    filter: backendClient.filter("user = {:user} && playlist = {:playlist} && type = {:type}", { user, playlist: playlistId, type }),
  });
}

export async function getCategoryPrefs(playlistId: string, type: string): Promise<CategoryPrefs> {
  const records = await getCategoryPrefRecords(playlistId, type);
  return {
    hiddenCategoryIds: new Set(records.filter((record) => record.hidden === true).map((record) => String(record.category_id))),
    sortOrder: new Map(
      records.map((record) => [String(record.category_id), typeof record.sort_order === "number" ? record.sort_order : 0]),
    ),
  };
}
