// The account's hidden flags and order of a source's categories, written to the backend's
// "category_prefs" collection: one record per account, source, content type and category.
import { getCategoryPrefRecords } from "../sources/accountPrefs.ts";
import { currentUserId } from "../sources/currentUserId.ts";
import { backendClient } from "../sources/backendClient.ts";
import type { CategoryRow } from "./categoryRows.ts";

const ORDER_WRITES_AT_ONCE = 5;

function signedInUser(): string {
  const user = currentUserId();
  if (!user) throw new Error("Not authenticated");
  return user;
}

const prefs = () => backendClient.collection("category_prefs");

export async function upsertCategoryPref(
  sourceId: string,
  type: string,
  categoryId: string,
  hidden: boolean,
  sortOrder: number,
): Promise<void> {
  const user = signedInUser();
  const record = { user, playlist: sourceId, type, category_id: categoryId, hidden, sort_order: sortOrder };
  const { items } = await prefs().getList<{ id: string }>(1, 1, {
    filter: backendClient.filter("user = {:user} && playlist = {:playlist} && type = {:type} && category_id = {:category}", {
      user,
      playlist: sourceId,
      type,
      category: categoryId,
    }),
  });
  if (items[0]) await prefs().update(items[0].id, record);
  else await prefs().create(record);
}

export async function saveCategoryVisibility(sourceId: string, type: string, rows: CategoryRow[], hidden: boolean): Promise<void> {
  signedInUser();
  await Promise.all(rows.map((row) => upsertCategoryPref(sourceId, type, row.id, hidden, row.sortOrder)));
}

/** Creates the missing records and updates those that differ, a few requests at a time. */
export async function saveCategoryOrder(sourceId: string, type: string, rows: CategoryRow[]): Promise<void> {
  const user = signedInUser();
  const existing = new Map((await getCategoryPrefRecords(sourceId, type)).map((record) => [String(record.category_id), record]));
  const writes: (() => Promise<unknown>)[] = [];
  for (const row of rows) {
    const record = { user, playlist: sourceId, type, category_id: row.id, hidden: row.hidden, sort_order: row.sortOrder };
    const stored = existing.get(row.id);
    if (!stored) writes.push(() => prefs().create(record));
    else if ((stored.hidden ?? false) !== row.hidden || stored.sort_order !== row.sortOrder) writes.push(() => prefs().update(stored.id, record));
  }
  for (let start = 0; start < writes.length; start += ORDER_WRITES_AT_ONCE) {
    await Promise.all(writes.slice(start, start + ORDER_WRITES_AT_ONCE).map((write) => write()));
  }
}
