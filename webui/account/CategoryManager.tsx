import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from "react";
import { getCategoryPrefRecords } from "../sources/accountPrefs.ts";
import { getCategories } from "../sources/catalogueCache.ts";
import {
  fetchAndCacheCategories,
  loadAndCacheLiveData,
  loadAndCacheSeriesData,
  loadAndCacheVodData,
} from "../sources/catalogueRefresh.ts";
import type { CatalogueType } from "../sources/providerAdapter.ts";
import { getProviderAdapter } from "../sources/providerRegistry.ts";
import { getCategoryCounts } from "../sources/streamIndex.ts";
import { Icon, joinClassNames } from "../ui/index.ts";
import { errorMessage } from "./authFailureText.ts";
import { categoryArrangement, noCategories } from "./categoryArrangement.ts";
import { CategoryListItem } from "./CategoryListItem.tsx";
import { categoryButtonClass } from "./categoryManagerClasses.ts";
import { categoryManagerWork, isBusy, startingCategoryManagerWork } from "./categoryManagerWork.ts";
import { saveCategoryOrder, saveCategoryVisibility } from "./categoryPrefWrites.ts";
import {
  buildCategoryRows,
  changedOrderRows,
  filterCategoryRows,
  rowsToSaveOrder,
  type CategoryFilter,
  type CategoryManagerCopy,
  type CategoryRow,
} from "./categoryRows.ts";
import { CategoryToolbar } from "./CategoryToolbar.tsx";
import type { BackHook } from "../ui/nativeBack.ts";
import type { SourceRecord } from "./sourceRecords.ts";
import { useCategoryDrag } from "./useCategoryDrag.ts";
import { useCategoryManagerKeys } from "./useCategoryManagerKeys.ts";

export interface CategoryManagerProps {
  source: SourceRecord;
  type: CatalogueType;
  copy: CategoryManagerCopy;
  onBack: () => void;
  onCategoriesChanged: (type: CatalogueType) => Promise<void>;
  navigationDisabled?: boolean;
  backHook?: BackHook;
}

const LOAD_WHOLE_TYPE = { live: loadAndCacheLiveData, vod: loadAndCacheVodData, series: loadAndCacheSeriesData };

const nextTick = (run: () => void) => setTimeout(run, 0);

function hasFinePointer(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(pointer: fine)").matches;
}

function selectedSummary(rows: CategoryRow[], selected: Set<string>): string {
  const names = rows.filter((row) => selected.has(row.id)).map((row) => row.name);
  const more = names.length > 3 ? ` +${names.length - 3} more` : "";
  return names.slice(0, 3).join(", ") + more;
}

export function CategoryManager({ source, type, copy, onBack, onCategoriesChanged, navigationDisabled = false, backHook }: CategoryManagerProps) {
  const [arrangement, arrange] = useReducer(categoryArrangement, noCategories);
  const [work, dispatch] = useReducer(categoryManagerWork, startingCategoryManagerWork);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [search, setSearch] = useState("");
  const [searchEditing, setSearchEditing] = useState(false);
  const [filter, setFilter] = useState<CategoryFilter>("all");
  const rootRef = useRef<HTMLDivElement>(null);
  const loadGeneration = useRef(0);
  const finePointer = hasFinePointer();
  const { rows, baseline, draggingId } = arrangement;
  const moveModeId = arrangement.moving?.id ?? null;

  const busy = isBusy(work);
  const shown = useMemo(() => filterCategoryRows(rows, filter, search), [rows, filter, search]);
  const unsavedOrder = changedOrderRows(baseline, rows).length > 0;
  const dragAllowed = finePointer && !search.trim() && !busy && shown.length > 1;

  // Category ids are the provider's texts: compared as values, never put into a selector.
  const control = (key: string) =>
    [...(rootRef.current?.querySelectorAll<HTMLElement>("[data-focus-key]") ?? [])].find((e) => e.dataset.focusKey === key) ?? null;
  const focusKey = useCallback((key: string) => {
    const target = control(key);
    const fallback = control("reload");
    ((target && !(target as HTMLButtonElement).disabled ? target : fallback) ?? undefined)?.focus();
  }, []);

  const loadCategories = useCallback(
    async (force: boolean) => {
      const generation = ++loadGeneration.current;
      const current = () => generation === loadGeneration.current;
      dispatch({ type: "load-started" });
      // The stored counts stand for the items: the manager shows how many, never which.
      const readAll = () =>
        Promise.all([getCategories(source.id, type), getCategoryPrefRecords(source.id, type), getCategoryCounts(source.id, type)]);
      try {
        let [categories, prefs, counts] = await readAll();
        if (force || categories.length === 0) {
          dispatch({ type: "fetch-started" });
          if (force && getProviderAdapter(source.type)?.fetchCategories) {
            categories = (await fetchAndCacheCategories(source.id, type)) as typeof categories;
          } else {
            await LOAD_WHOLE_TYPE[type](source.id);
            [categories, prefs, counts] = await readAll();
          }
        }
        if (!current()) return;
        arrange({ type: "loaded", rows: buildCategoryRows(categories, prefs, counts) });
        dispatch({ type: "load-succeeded" });
      } catch (failure) {
        if (current()) dispatch({ type: "load-failed", message: errorMessage(failure, "Failed to load categories") });
      }
    },
    [source.id, source.type, type],
  );

  // A load that ended well hands the focus to "Reload", once it is enabled again.
  useEffect(() => {
    if (work.loads > 0 && !work.loading) control("reload")?.focus();
  }, [work.loads, work.loading]);

  useEffect(() => {
    arrange({ type: "cleared" });
    setSelected(new Set());
    setSearch("");
    setSearchEditing(false);
    setFilter("all");
    void loadCategories(false);
  }, [loadCategories]);

  const saveVisibility = async (ids: string[], hidden: boolean, key?: string) => {
    if (ids.length === 0) return;
    const restoreKey = key ?? (document.activeElement as HTMLElement | null)?.dataset.focusKey ?? "reload";
    const targets = rows.filter((row) => ids.includes(row.id));
    dispatch({ type: "save-started", key: restoreKey });
    try {
      await saveCategoryVisibility(source.id, type, targets, hidden);
      arrange({ type: "visibility-stored", ids, hidden });
      setSelected(new Set());
      await onCategoriesChanged(type);
    } catch (failure) {
      dispatch({ type: "save-failed", message: errorMessage(failure, "Failed to save categories") });
    } finally {
      dispatch({ type: "save-ended" });
      nextTick(() => focusKey(restoreKey));
    }
  };

  const toggleSelected = (id: string) => {
    setSelected((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
    nextTick(() => focusKey(`select:${id}`));
  };

  const allShownSelected = shown.length > 0 && shown.every((row) => selected.has(row.id));
  const checkAll = () =>
    setSelected((current) => {
      const next = new Set(current);
      for (const row of shown) {
        if (allShownSelected) next.delete(row.id);
        else next.add(row.id);
      }
      return next;
    });

  const focusRow = (id: string) =>
    nextTick(() => {
      const main = control(`row:${id}`);
      main?.focus();
      main?.scrollIntoView?.({ block: "center" });
    });

  const startMoveMode = (id: string) => arrange({ type: "move-started", id });

  const cancelMoveMode = useCallback(() => {
    arrange({ type: "move-cancelled" });
    if (moveModeId) focusRow(moveModeId);
  }, [moveModeId]);

  const saveMoveMode = async () => {
    const id = moveModeId!;
    if (changedOrderRows(baseline, rows).length === 0) {
      arrange({ type: "move-ended" });
      focusRow(id);
      return;
    }
    dispatch({ type: "save-started", key: null });
    try {
      await saveCategoryOrder(source.id, type, rowsToSaveOrder(baseline, rows));
      arrange({ type: "order-stored", rows });
      arrange({ type: "move-ended" });
      await onCategoriesChanged(type);
      focusRow(id);
    } catch (failure) {
      dispatch({ type: "save-failed", message: errorMessage(failure, "Failed to save category order") });
    } finally {
      dispatch({ type: "save-ended" });
    }
  };

  const moveStep = (down: boolean) => {
    const id = moveModeId!;
    const index = shown.findIndex((row) => row.id === id);
    const neighbour = shown[index + (down ? 1 : -1)];
    if (index < 0 || !neighbour) return;
    arrange({ type: "move-stepped", neighbourId: neighbour.id, placement: down ? "after" : "before" });
    focusRow(id);
  };

  useEffect(() => {
    if (!backHook) return;
    backHook.current = () => {
      if (moveModeId) cancelMoveMode();
      else onBack();
      return true;
    };
    return () => {
      backHook.current = null;
    };
  }, [backHook, moveModeId, cancelMoveMode, onBack]);

  useCategoryManagerKeys({
    enabled: !navigationDisabled,
    rootRef,
    moving: Boolean(moveModeId),
    saving: work.saving,
    searchEditing,
    onSearchEditingChange: setSearchEditing,
    focusReload: () => control("reload")?.focus(),
    cancelMove: cancelMoveMode,
    moveStep,
    saveMove: () => void saveMoveMode(),
    startMove: startMoveMode,
    onBack,
  });

  const { previewRef, endDrag, onGripDown, onGripMove, onGripUp } = useCategoryDrag({
    sourceId: source.id,
    type,
    arrangement,
    arrange,
    dispatch,
    shown,
    dragAllowed,
    dropAllowed: !search.trim() && !busy,
    rowBox: (id) => control(`row:${id}`)?.closest("[data-category-row]")?.getBoundingClientRect(),
    onCategoriesChanged,
  });

  const visibleCount = rows.filter((row) => !row.hidden).length;
  const hiddenCount = rows.length - visibleCount;
  const moving = rows.find((row) => row.id === moveModeId);
  const dragging = rows.find((row) => row.id === draggingId);

  let list;
  if (work.fetching)
    list = (
      <div className="flex items-center gap-3 text-zinc-300">
        <Icon name="refreshCw" size={18} className="animate-spin" />
        <div>
          <p className="m-0">{copy.fetchingLabel}</p>
          <p className="m-0 text-xs text-zinc-500">This can take a moment the first time.</p>
        </div>
      </div>
    );
  else if (work.loading) list = <p className="text-zinc-400">{copy.loadingLabel}</p>;
  else if (rows.length === 0)
    list = (
      <div>
        <p className="m-0 font-medium">No categories found</p>
        <p className="m-0 text-sm text-zinc-400">{copy.emptyHint}</p>
      </div>
    );
  else
    list = (
      <ul className="m-0 flex flex-col gap-2 p-0">
        {shown.map((row, i) => (
          <CategoryListItem
            key={row.id}
            row={row}
            index={i}
            itemPlural={copy.itemPlural}
            finePointer={finePointer}
            dragAllowed={dragAllowed}
            dragging={draggingId === row.id}
            moving={moveModeId === row.id}
            inMoveMode={Boolean(moveModeId)}
            selected={selected.has(row.id)}
            busy={busy}
            saving={work.savingKey === `visibility:${row.id}`}
            onGripDown={(event) => onGripDown(event, row)}
            onGripMove={onGripMove}
            onGripUp={(event) => void onGripUp(event)}
            onGripCancel={endDrag}
            onToggleSelected={() => toggleSelected(row.id)}
            onStartMove={() => startMoveMode(row.id)}
            onToggleHidden={() => void saveVisibility([row.id], !row.hidden, `visibility:${row.id}`)}
          />
        ))}
      </ul>
    );

  return (
    <div ref={rootRef} className="flex h-full w-full flex-col overflow-auto bg-[#070b14] px-6 py-4 text-white">
      <button type="button" className={joinClassNames(categoryButtonClass, "self-start")} data-focus-key="back" onClick={onBack}>
        <Icon name="arrowLeft" size={16} /> Back
      </button>
      <h1 className="m-0 mt-3 text-2xl font-semibold">{copy.title}</h1>
      <p className="m-0 text-zinc-400">
        {source.name} · {copy.subtitleSuffix}
      </p>
      <p className="m-0 text-sm text-zinc-400">
        {visibleCount} visible · {hiddenCount} hidden · {rows.length} total
      </p>
      {moving ? (
        <div role="status" className="mt-3 rounded-lg border border-blue-400/50 bg-blue-500/10 p-3">
          <p className="m-0 font-semibold">Move mode</p>
          <p className="m-0 text-sm">Move {moving.name} with ↑/↓. Enter saves. Back cancels.</p>
        </div>
      ) : null}
      {work.error ? (
        <div role="alert" className="mt-3 rounded-lg border border-red-500/40 bg-red-500/10 p-3 text-sm text-red-100">
          {work.error}
        </div>
      ) : null}
      <CategoryToolbar
        search={search}
        searchEditing={searchEditing}
        onSearchChange={setSearch}
        onSearchEditingChange={setSearchEditing}
        busy={busy}
        loading={work.loading}
        onReload={() => void loadCategories(true)}
        filter={filter}
        filterDisabled={busy || unsavedOrder}
        counts={{ all: rows.length, visible: visibleCount, hidden: hiddenCount }}
        onFilterChange={(value) => {
          setFilter(value);
          setSelected(new Set());
          endDrag();
        }}
        shownCount={shown.length}
        allShownSelected={allShownSelected}
        selectedCount={selected.size}
        onCheckAll={checkAll}
        onHideSelected={(hidden) => void saveVisibility([...selected], hidden, hidden ? "bulk:hide-selected" : "bulk:unhide-selected")}
      />
      {search.trim() && rows.length > 1 ? <p className="m-0 mt-2 text-xs text-zinc-400">Clear search to reorder categories.</p> : null}
      <div className="mt-3">{list}</div>
      {selected.size > 0 ? <p className="m-0 mt-3 text-sm text-zinc-400">Selected: {selectedSummary(rows, selected)}</p> : null}
      {dragging ? (
        <div
          ref={previewRef}
          data-testid="category-drag-preview"
          className="pointer-events-none fixed left-0 top-0 z-50 flex items-center gap-3 rounded-lg border border-blue-400 bg-[#0d111d] px-3 py-2 shadow-xl"
        >
          <Icon name="gripVertical" size={16} />
          <span>{dragging.name}</span>
          <span className="rounded bg-white/10 px-2 py-0.5 text-xs">{dragging.hidden ? "Hidden" : "Visible"}</span>
          <span className="text-xs text-zinc-400">
            {dragging.streamCount} {copy.itemPlural}
          </span>
        </div>
      ) : null}
    </div>
  );
}
