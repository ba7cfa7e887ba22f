import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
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
import { gridStep } from "../ui/gridStep.ts";
import { isSelectKey } from "../ui/selectKeys.ts";
import { Icon, joinClassNames } from "../ui/index.ts";
import { errorMessage } from "./authFailureText.ts";
import { saveCategoryOrder, saveCategoryVisibility } from "./categoryPrefWrites.ts";
import {
  buildCategoryRows,
  changedOrderRows,
  filterCategoryRows,
  moveCategoryRow,
  rowsToSaveOrder,
  type CategoryFilter,
  type CategoryManagerCopy,
  type CategoryRow,
} from "./categoryRows.ts";
import type { BackHook } from "../ui/nativeBack.ts";
import type { SourceRecord } from "./sourceRecords.ts";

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
const ARROWS = ["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"];

const buttonClass =
  "focusable inline-flex items-center justify-center gap-2 rounded-lg border border-white/10 bg-white/[0.06] px-3 py-1.5 text-sm text-white hover:bg-white/10 disabled:opacity-50";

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
  const [rows, setRows] = useState<CategoryRow[]>([]);
  const [baseline, setBaseline] = useState<CategoryRow[]>([]);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [loading, setLoading] = useState(true);
  const [fetching, setFetching] = useState(false);
  const [savingVisibility, setSavingVisibility] = useState(false);
  const [savingKey, setSavingKey] = useState<string | null>(null);
  const [reordering, setReordering] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [search, setSearch] = useState("");
  const [searchEditing, setSearchEditing] = useState(false);
  const [filter, setFilter] = useState<CategoryFilter>("all");
  const [draggingId, setDraggingId] = useState<string | null>(null);
  const [moveModeId, setMoveModeId] = useState<string | null>(null);
  const [moveSnapshot, setMoveSnapshot] = useState<CategoryRow[]>([]);
  const rootRef = useRef<HTMLDivElement>(null);
  const previewRef = useRef<HTMLDivElement>(null);
  const dragOffset = useRef({ x: 0, y: 0 });
  const loadGeneration = useRef(0);
  const [loadedTimes, setLoadedTimes] = useState(0);
  const finePointer = hasFinePointer();

  const busy = loading || fetching || savingVisibility || reordering;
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
      setLoading(true);
      setFetching(false);
      setError(null);
      // The stored counts stand for the items: the manager shows how many, never which.
      const readAll = () =>
        Promise.all([getCategories(source.id, type), getCategoryPrefRecords(source.id, type), getCategoryCounts(source.id, type)]);
      try {
        let [categories, prefs, counts] = await readAll();
        if (force || categories.length === 0) {
          setFetching(true);
          if (force && getProviderAdapter(source.type)?.fetchCategories) {
            categories = (await fetchAndCacheCategories(source.id, type)) as typeof categories;
          } else {
            await LOAD_WHOLE_TYPE[type](source.id);
            [categories, prefs, counts] = await readAll();
          }
        }
        if (generation !== loadGeneration.current) return;
        const built = buildCategoryRows(categories, prefs, counts);
        setRows(built);
        setBaseline(built);
        setLoadedTimes((n) => n + 1);
      } catch (failure) {
        if (generation === loadGeneration.current) setError(errorMessage(failure, "Failed to load categories"));
      } finally {
        if (generation === loadGeneration.current) {
          setFetching(false);
          setLoading(false);
        }
      }
    },
    [source.id, source.type, type],
  );

  // A load that ended well hands the focus to "Reload", once it is enabled again.
  useEffect(() => {
    if (loadedTimes > 0 && !loading) control("reload")?.focus();
  }, [loadedTimes, loading]);

  useEffect(() => {
    setRows([]);
    setBaseline([]);
    setSelected(new Set());
    setSearch("");
    setSearchEditing(false);
    setFilter("all");
    setDraggingId(null);
    setMoveModeId(null);
    void loadCategories(false);
  }, [loadCategories]);

  const saveVisibility = async (ids: string[], hidden: boolean, key?: string) => {
    if (ids.length === 0) return;
    const restoreKey = key ?? (document.activeElement as HTMLElement | null)?.dataset.focusKey ?? "reload";
    const targets = rows.filter((row) => ids.includes(row.id));
    setSavingVisibility(true);
    setSavingKey(restoreKey);
    setError(null);
    try {
      await saveCategoryVisibility(source.id, type, targets, hidden);
      setRows((current) => current.map((row) => (ids.includes(row.id) ? { ...row, hidden } : row)));
      setSelected(new Set());
      await onCategoriesChanged(type);
    } catch (failure) {
      setError(errorMessage(failure, "Failed to save categories"));
    } finally {
      setSavingVisibility(false);
      setSavingKey(null);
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

  const startMoveMode = (id: string) => {
    setMoveModeId(id);
    setMoveSnapshot(rows);
  };

  const cancelMoveMode = useCallback(() => {
    const id = moveModeId;
    setMoveModeId(null);
    setRows(moveSnapshot);
    if (id) focusRow(id);
  }, [moveModeId, moveSnapshot]);

  const saveMoveMode = async () => {
    const id = moveModeId!;
    if (changedOrderRows(baseline, rows).length === 0) {
      setMoveModeId(null);
      focusRow(id);
      return;
    }
    setSavingVisibility(true);
    setError(null);
    try {
      await saveCategoryOrder(source.id, type, rowsToSaveOrder(baseline, rows));
      setBaseline(rows);
      setMoveModeId(null);
      await onCategoriesChanged(type);
      focusRow(id);
    } catch (failure) {
      setError(errorMessage(failure, "Failed to save category order"));
    } finally {
      setSavingVisibility(false);
    }
  };

  const moveStep = (down: boolean) => {
    const id = moveModeId!;
    const index = shown.findIndex((row) => row.id === id);
    const neighbour = shown[index + (down ? 1 : -1)];
    if (index < 0 || !neighbour) return;
    setRows((current) => moveCategoryRow(current, id, neighbour.id, down ? "after" : "before"));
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

  useEffect(() => {
    if (navigationDisabled) return;
    const onKey = (event: KeyboardEvent) => {
      const focused = document.activeElement as HTMLElement | null;
      const onSearch = focused?.dataset.focusKey === "search";
      if (event.key === "Escape") {
        event.preventDefault();
        if (moveModeId) cancelMoveMode();
        else if (onSearch && searchEditing) {
          setSearchEditing(false);
          control("reload")?.focus();
        } else onBack();
        return;
      }
      const enter = isSelectKey(event.key);
      if (moveModeId) {
        if (event.key === "ArrowDown" || event.key === "ArrowUp") {
          event.preventDefault();
          moveStep(event.key === "ArrowDown");
        } else if (ARROWS.includes(event.key)) event.preventDefault();
        else if (enter) {
          event.preventDefault();
          if (!savingVisibility) void saveMoveMode();
        }
        return;
      }
      if (!enter && !ARROWS.includes(event.key)) return;
      if (onSearch && searchEditing) return;
      event.preventDefault();
      if (enter) {
        if (!focused) return;
        if (onSearch) {
          setSearchEditing(true);
          (focused as HTMLInputElement).select();
        } else if (focused.dataset.rowMain !== undefined) {
          startMoveMode(focused.dataset.rowMain);
        } else if (rootRef.current?.contains(focused) && !(focused as HTMLButtonElement).disabled) focused.click();
        return;
      }
      const enabled = (selector: string) =>
        [...(rootRef.current?.querySelectorAll<HTMLElement>(selector) ?? [])].filter((c) => !(c as HTMLButtonElement).disabled);
      const grid = enabled("[data-grid-row]");
      const cells = grid.map((item) => ({ item, row: Number(item.dataset.gridRow), col: Number(item.dataset.gridCol) }));
      const step = focused ? gridStep(cells, focused, event.key) : null;
      let target = step && "to" in step ? step.to : undefined;
      if (!target) {
        const all = enabled("[data-focus-key]");
        if (all.length === 0) return;
        const from = focused ? all.indexOf(focused) : -1;
        const step = event.key === "ArrowDown" || event.key === "ArrowRight" ? 1 : -1;
        target = from < 0 ? all[0] : all[Math.max(0, Math.min(all.length - 1, from + step))];
      }
      target?.focus();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const endDrag = () => setDraggingId(null);

  const onGripDown = (event: ReactPointerEvent<HTMLButtonElement>, row: CategoryRow) => {
    if (!dragAllowed) return;
    const box = (event.currentTarget.closest("[data-category-row]") as HTMLElement).getBoundingClientRect();
    dragOffset.current = { x: event.clientX - box.left, y: event.clientY - box.top };
    setDraggingId(row.id);
    event.currentTarget.setPointerCapture?.(event.pointerId);
    nextTick(() => movePreview(event.clientX, event.clientY));
  };

  const movePreview = (x: number, y: number) => {
    const preview = previewRef.current;
    if (preview) preview.style.transform = `translate(${x - dragOffset.current.x}px, ${y - dragOffset.current.y}px)`;
  };

  const onGripUp = async (event: ReactPointerEvent<HTMLButtonElement>) => {
    const id = draggingId;
    if (!id) return;
    endDrag();
    const others = shown.filter((row) => row.id !== id);
    if (others.length === 0) return;
    let target: CategoryRow | undefined;
    let placement: "before" | "after" = "before";
    for (const row of others) {
      const box = control(`row:${row.id}`)?.closest("[data-category-row]")?.getBoundingClientRect();
      if (box && box.top + box.height / 2 > event.clientY) {
        target = row;
        break;
      }
    }
    if (!target) {
      target = others.at(-1)!;
      placement = "after";
    }
    const moved = moveCategoryRow(rows, id, target.id, placement);
    // Dropped where it already was: nothing to store.
    if (search.trim() || busy || changedOrderRows(rows, moved).length === 0) return;
    setRows(moved);
    setReordering(true);
    setError(null);
    try {
      await saveCategoryOrder(source.id, type, rowsToSaveOrder(baseline, moved));
      setBaseline(moved);
      await onCategoriesChanged(type);
    } catch (failure) {
      setError(errorMessage(failure, "Failed to save category order"));
    } finally {
      setReordering(false);
    }
  };

  const visibleCount = rows.filter((row) => !row.hidden).length;
  const hiddenCount = rows.length - visibleCount;
  const moving = rows.find((row) => row.id === moveModeId);
  const dragging = rows.find((row) => row.id === draggingId);
  const filterDisabled = busy || unsavedOrder;
  const gridCol = (col: number) => (finePointer ? col : col - 1);

  let list;
  if (fetching)
    list = (
      <div className="flex items-center gap-3 text-zinc-300">
        <Icon name="refreshCw" size={18} className="animate-spin" />
        <div>
          <p className="m-0">{copy.fetchingLabel}</p>
          <p className="m-0 text-xs text-zinc-500">This can take a moment the first time.</p>
        </div>
      </div>
    );
  else if (loading) list = <p className="text-zinc-400">{copy.loadingLabel}</p>;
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
        {shown.map((row, i) => {
          const rowSaving = savingKey === `visibility:${row.id}`;
          return (
            <li
              key={row.id}
              data-category-row={row.id}
              className={joinClassNames(
                "flex list-none items-center gap-3 rounded-lg border border-white/10 bg-white/[0.03] px-3 py-2",
                moveModeId === row.id && "border-blue-400",
                draggingId === row.id && "opacity-40",
              )}
            >
              {finePointer ? (
                <button
                  type="button"
                  className="focusable cursor-grab rounded p-1 text-zinc-400 disabled:opacity-40"
                  data-focus-key={`grip:${row.id}`}
                  data-grid-row={2 + i}
                  data-grid-col={0}
                  aria-label={`Drag ${row.name} to reorder`}
                  title={dragAllowed ? "Drag to reorder" : "Clear search to reorder"}
                  disabled={!dragAllowed}
                  draggable={false}
                  onDragStart={(event) => event.preventDefault()}
                  onPointerDown={(event) => onGripDown(event, row)}
                  onPointerMove={(event) => draggingId && movePreview(event.clientX, event.clientY)}
                  onPointerUp={(event) => void onGripUp(event)}
                  onPointerCancel={endDrag}
                >
                  <Icon name="gripVertical" size={16} />
                </button>
              ) : null}
              <button
                type="button"
                className="focusable rounded p-1 disabled:opacity-40"
                data-focus-key={`select:${row.id}`}
                data-grid-row={2 + i}
                data-grid-col={gridCol(1)}
                aria-label={selected.has(row.id) ? `Unselect ${row.name}` : `Select ${row.name}`}
                aria-pressed={selected.has(row.id)}
                disabled={busy}
                onClick={() => toggleSelected(row.id)}
              >
                <Icon name={selected.has(row.id) ? "checkSquare" : "square"} size={16} />
              </button>
              <button
                type="button"
                className="focusable flex flex-1 items-center gap-3 rounded px-2 py-1 text-left"
                data-focus-key={`row:${row.id}`}
                data-row-main={row.id}
                data-grid-row={2 + i}
                data-grid-col={gridCol(2)}
                onClick={() => !moveModeId && startMoveMode(row.id)}
              >
                <span className="flex-1">{row.name}</span>
                <span className={joinClassNames("rounded px-2 py-0.5 text-xs", row.hidden ? "bg-zinc-700" : "bg-emerald-700/60")}>
                  {row.hidden ? "Hidden" : "Visible"}
                </span>
                <span className="text-xs text-zinc-400">
                  {row.streamCount} {copy.itemPlural}
                </span>
              </button>
              <button
                type="button"
                className={buttonClass}
                data-focus-key={`visibility:${row.id}`}
                data-grid-row={2 + i}
                data-grid-col={gridCol(3)}
                disabled={busy}
                onClick={() => void saveVisibility([row.id], !row.hidden, `visibility:${row.id}`)}
              >
                {rowSaving ? <Icon name="refreshCw" size={14} className="animate-spin" /> : null}
                {row.hidden ? "Unhide" : "Hide"}
              </button>
            </li>
          );
        })}
      </ul>
    );

  const filterButton = (value: CategoryFilter, label: string, count: number, col: number) => (
    <button
      type="button"
      className={joinClassNames(buttonClass, filter === value && "border-blue-400 bg-blue-600/30")}
      data-focus-key={`filter:${value}`}
      data-grid-row={0}
      data-grid-col={col}
      aria-pressed={filter === value}
      disabled={filterDisabled}
      onClick={() => {
        setFilter(value);
        setSelected(new Set());
        endDrag();
      }}
    >
      {label} ({count})
    </button>
  );

  return (
    <div ref={rootRef} className="flex h-full w-full flex-col overflow-auto bg-[#070b14] px-6 py-4 text-white">
      <button type="button" className={joinClassNames(buttonClass, "self-start")} data-focus-key="back" onClick={onBack}>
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
      {error ? (
        <div role="alert" className="mt-3 rounded-lg border border-red-500/40 bg-red-500/10 p-3 text-sm text-red-100">
          {error}
        </div>
      ) : null}
      <div className="mt-3 flex flex-wrap items-center gap-2">
        <input
          className="focusable rounded-lg border border-white/10 bg-white/[0.04] px-3 py-1.5 text-white"
          data-focus-key="search"
          data-grid-row={0}
          data-grid-col={0}
          placeholder="Search categories"
          value={search}
          readOnly={!searchEditing}
          onChange={(event) => setSearch(event.target.value)}
          onClick={() => setSearchEditing(true)}
          onBlur={() => setSearchEditing(false)}
        />
        <button type="button" className={buttonClass} data-focus-key="reload" data-grid-row={0} data-grid-col={1} disabled={busy} onClick={() => void loadCategories(true)}>
          <Icon name="refreshCw" size={14} className={loading ? "animate-spin" : undefined} /> Reload
        </button>
        <span className="text-sm text-zinc-400">Show</span>
        {filterButton("all", "All", rows.length, 2)}
        {filterButton("visible", "Visible", visibleCount, 3)}
        {filterButton("hidden", "Hidden", hiddenCount, 4)}
      </div>
      <div className="mt-2 flex flex-wrap gap-2">
        <button type="button" className={buttonClass} data-focus-key="bulk:check" data-grid-row={1} data-grid-col={0} disabled={busy || shown.length === 0} onClick={checkAll}>
          {allShownSelected ? "Uncheck All" : "Check All"}
        </button>
        <button
          type="button"
          className={buttonClass}
          data-focus-key="bulk:hide-selected"
          data-grid-row={1}
          data-grid-col={1}
          disabled={busy || selected.size === 0}
          onClick={() => void saveVisibility([...selected], true, "bulk:hide-selected")}
        >
          Hide Selected ({selected.size})
        </button>
        <button
          type="button"
          className={buttonClass}
          data-focus-key="bulk:unhide-selected"
          data-grid-row={1}
          data-grid-col={2}
          disabled={busy || selected.size === 0}
          onClick={() => void saveVisibility([...selected], false, "bulk:unhide-selected")}
        >
          Unhide Selected ({selected.size})
        </button>
      </div>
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
