import { Icon, joinClassNames } from "../ui/index.ts";
import { categoryButtonClass } from "./categoryManagerClasses.ts";
import type { CategoryFilter } from "./categoryRows.ts";

// The category manager's two rows of tools (the first two rows of its remote grid): the search,
// "Reload" and the filters, then the selection's bulk actions.

export interface CategoryToolbarProps {
  search: string;
  searchEditing: boolean;
  onSearchChange(search: string): void;
  onSearchEditingChange(editing: boolean): void;
  busy: boolean;
  loading: boolean;
  onReload(): void;
  filter: CategoryFilter;
  filterDisabled: boolean;
  counts: Record<CategoryFilter, number>;
  onFilterChange(filter: CategoryFilter): void;
  shownCount: number;
  allShownSelected: boolean;
  selectedCount: number;
  onCheckAll(): void;
  onHideSelected(hidden: boolean): void;
}

const FILTERS: [CategoryFilter, string][] = [
  ["all", "All"],
  ["visible", "Visible"],
  ["hidden", "Hidden"],
];

export function CategoryToolbar(props: CategoryToolbarProps) {
  const { busy, selectedCount } = props;
  return (
    <>
      <div className="mt-3 flex flex-wrap items-center gap-2">
        <input
          className="focusable rounded-lg border border-white/10 bg-white/[0.04] px-3 py-1.5 text-white"
          data-focus-key="search"
          data-grid-row={0}
          data-grid-col={0}
          placeholder="Search categories"
          value={props.search}
          readOnly={!props.searchEditing}
          onChange={(event) => props.onSearchChange(event.target.value)}
          onClick={() => props.onSearchEditingChange(true)}
          onBlur={() => props.onSearchEditingChange(false)}
        />
        <button type="button" className={categoryButtonClass} data-focus-key="reload" data-grid-row={0} data-grid-col={1} disabled={busy} onClick={props.onReload}>
          <Icon name="refreshCw" size={14} className={props.loading ? "animate-spin" : undefined} /> Reload
        </button>
        <span className="text-sm text-zinc-400">Show</span>
        {FILTERS.map(([value, label], i) => (
          <button
            key={value}
            type="button"
            className={joinClassNames(categoryButtonClass, props.filter === value && "border-blue-400 bg-blue-600/30")}
            data-focus-key={`filter:${value}`}
            data-grid-row={0}
            data-grid-col={2 + i}
            aria-pressed={props.filter === value}
            disabled={props.filterDisabled}
            onClick={() => props.onFilterChange(value)}
          >
            {label} ({props.counts[value]})
          </button>
        ))}
      </div>
      <div className="mt-2 flex flex-wrap gap-2">
        <button
          type="button"
          className={categoryButtonClass}
          data-focus-key="bulk:check"
          data-grid-row={1}
          data-grid-col={0}
          disabled={busy || props.shownCount === 0}
          onClick={props.onCheckAll}
        >
          {props.allShownSelected ? "Uncheck All" : "Check All"}
        </button>
        {(
          [
            [true, "hide-selected", "Hide Selected"],
            [false, "unhide-selected", "Unhide Selected"],
          ] as const
        ).map(([hidden, key, label], i) => (
          <button
            key={key}
            type="button"
            className={categoryButtonClass}
            data-focus-key={`bulk:${key}`}
            data-grid-row={1}
            data-grid-col={1 + i}
            disabled={busy || selectedCount === 0}
            onClick={() => props.onHideSelected(hidden)}
          >
            {label} ({selectedCount})
          </button>
        ))}
      </div>
    </>
  );
}
