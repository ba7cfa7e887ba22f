// The category manager's rows: a source's categories of one content type with the account's
// hidden flags and own order, and the reorderings the screen makes of them.
import type { CatalogueType } from "../sources/providerAdapter.ts";

export interface CategoryRow {
  id: string;
  name: string;
  hidden: boolean;
  sortOrder: number;
  streamCount: number;
}

export interface CategoryManagerCopy {
  title: string;
  subtitleSuffix: string;
  itemPlural: string;
  loadingLabel: string;
  fetchingLabel: string;
  emptyHint: string;
}

export const categoryManagerCopy: Record<CatalogueType, CategoryManagerCopy> = {
  live: {
    title: "Manage Channel Categories",
    subtitleSuffix: "Live channels",
    itemPlural: "channels",
    loadingLabel: "Loading channel categories...",
    fetchingLabel: "Fetching channel categories from provider...",
    emptyHint: "Refresh this playlist first, then reload categories.",
  },
  vod: {
    title: "Manage Movie Categories",
    subtitleSuffix: "Movies",
    itemPlural: "movies",
    loadingLabel: "Loading movie categories...",
    fetchingLabel: "Fetching movie categories from provider...",
    emptyHint: "No movie categories found for this playlist.",
  },
  series: {
    title: "Manage Show Categories",
    subtitleSuffix: "Shows",
    itemPlural: "shows",
    loadingLabel: "Loading show categories...",
    fetchingLabel: "Fetching show categories from provider...",
    emptyHint: "No show categories found for this playlist.",
  },
};

export interface CategoryLikeRecord {
  category_id?: unknown;
  category_name?: unknown;
}

export interface CategoryPrefLike {
  category_id: unknown;
  hidden?: boolean;
  sort_order?: number;
}

const byName = (a: { name: string }, b: { name: string }) => a.name.localeCompare(b.name);

/**
 * Categories with a stored order come first in it; the others follow in name order, numbered
 * after the largest stored order by their place among all categories by name.
 */
export function buildCategoryRows(
  categories: CategoryLikeRecord[],
  prefs: CategoryPrefLike[],
  counts: Record<string, number>,
): CategoryRow[] {
  const prefById = new Map(prefs.map((pref) => [String(pref.category_id), pref]));
  const base = prefs.length === 0 ? 0 : Math.max(...prefs.map((pref) => pref.sort_order ?? 0)) + 1;
  return categories
    .map((category) => ({ id: String(category.category_id), name: String(category.category_name ?? "") }))
    .sort(byName)
    .map(({ id, name }, position) => {
      const pref = prefById.get(id);
      return {
        id,
        name,
        hidden: pref?.hidden ?? false,
        sortOrder: pref?.sort_order ?? base + position,
        streamCount: counts[id] ?? 0,
      };
    })
    .sort((a, b) => a.sortOrder - b.sortOrder || byName(a, b));
}

export function moveCategoryRow(rows: CategoryRow[], movedId: string, targetId: string, placement: "before" | "after"): CategoryRow[] {
  if (movedId === targetId) return rows;
  const moved = rows.find((row) => row.id === movedId);
  if (!moved || !rows.some((row) => row.id === targetId)) return rows;
  const rest = rows.filter((row) => row.id !== movedId);
  const at = rest.findIndex((row) => row.id === targetId) + (placement === "after" ? 1 : 0);
  rest.splice(at, 0, moved);
  return rest.map((row, index) => ({ ...row, sortOrder: index }));
}

export function changedOrderRows(baseline: CategoryRow[], rows: CategoryRow[]): CategoryRow[] {
  const before = new Map(baseline.map((row) => [row.id, row.sortOrder]));
  return rows.filter((row) => before.get(row.id) !== row.sortOrder);
}

/** After any reorder every row is written, so the whole order is stored, not just what moved. */
export function rowsToSaveOrder(baseline: CategoryRow[], rows: CategoryRow[]): CategoryRow[] {
  return changedOrderRows(baseline, rows).length > 0 ? rows : [];
}

export type CategoryFilter = "all" | "visible" | "hidden";

export function filterCategoryRows(rows: CategoryRow[], filter: CategoryFilter, search: string): CategoryRow[] {
  const needle = search.trim().toLowerCase();
  return rows.filter(
    (row) =>
      (filter === "all" || (filter === "hidden") === row.hidden) && (!needle || row.name.toLowerCase().includes(needle)),
  );
}
