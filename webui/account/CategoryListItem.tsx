import type { PointerEvent as ReactPointerEvent } from "react";
import { Icon, joinClassNames } from "../ui/index.ts";
import { categoryButtonClass } from "./categoryManagerClasses.ts";
import type { CategoryRow } from "./categoryRows.ts";

// One category of the manager: the grip to drag it by (where the pointer is fine), its selection,
// the row itself (which starts move mode) and its visibility. Its controls are cells of the
// manager's remote grid, the first two rows of which are the toolbar's.

export interface CategoryListItemProps {
  row: CategoryRow;
  index: number;
  itemPlural: string;
  finePointer: boolean;
  dragAllowed: boolean;
  dragging: boolean;
  moving: boolean;
  inMoveMode: boolean;
  selected: boolean;
  busy: boolean;
  saving: boolean;
  onGripDown(event: ReactPointerEvent<HTMLButtonElement>): void;
  onGripMove(event: ReactPointerEvent<HTMLButtonElement>): void;
  onGripUp(event: ReactPointerEvent<HTMLButtonElement>): void;
  onGripCancel(): void;
  onToggleSelected(): void;
  onStartMove(): void;
  onToggleHidden(): void;
}

export function CategoryListItem(props: CategoryListItemProps) {
  const { row, index, finePointer, selected, busy } = props;
  const gridRow = 2 + index;
  const gridCol = (col: number) => (finePointer ? col : col - 1);
  return (
    <li
      data-category-row={row.id}
      className={joinClassNames(
        "flex list-none items-center gap-3 rounded-lg border border-white/10 bg-white/[0.03] px-3 py-2",
        props.moving && "border-blue-400",
        props.dragging && "opacity-40",
      )}
    >
      {finePointer ? (
        <button
          type="button"
          className="focusable cursor-grab rounded p-1 text-zinc-400 disabled:opacity-40"
          data-focus-key={`grip:${row.id}`}
          data-grid-row={gridRow}
          data-grid-col={0}
          aria-label={`Drag ${row.name} to reorder`}
          title={props.dragAllowed ? "Drag to reorder" : "Clear search to reorder"}
          disabled={!props.dragAllowed}
          draggable={false}
          onDragStart={(event) => event.preventDefault()}
          onPointerDown={props.onGripDown}
          onPointerMove={props.onGripMove}
          onPointerUp={props.onGripUp}
          onPointerCancel={props.onGripCancel}
        >
          <Icon name="gripVertical" size={16} />
        </button>
      ) : null}
      <button
        type="button"
        className="focusable rounded p-1 disabled:opacity-40"
        data-focus-key={`select:${row.id}`}
        data-grid-row={gridRow}
        data-grid-col={gridCol(1)}
        aria-label={selected ? `Unselect ${row.name}` : `Select ${row.name}`}
        aria-pressed={selected}
        disabled={busy}
        onClick={props.onToggleSelected}
      >
        <Icon name={selected ? "checkSquare" : "square"} size={16} />
      </button>
      <button
        type="button"
        className="focusable flex flex-1 items-center gap-3 rounded px-2 py-1 text-left"
        data-focus-key={`row:${row.id}`}
        data-row-main={row.id}
        data-grid-row={gridRow}
        data-grid-col={gridCol(2)}
        onClick={() => !props.inMoveMode && props.onStartMove()}
      >
        <span className="flex-1">{row.name}</span>
        <span className={joinClassNames("rounded px-2 py-0.5 text-xs", row.hidden ? "bg-zinc-700" : "bg-emerald-700/60")}>{row.hidden ? "Hidden" : "Visible"}</span>
        <span className="text-xs text-zinc-400">
          {row.streamCount} {props.itemPlural}
        </span>
      </button>
      <button
        type="button"
        className={categoryButtonClass}
        data-focus-key={`visibility:${row.id}`}
        data-grid-row={gridRow}
        data-grid-col={gridCol(3)}
        disabled={busy}
        onClick={props.onToggleHidden}
      >
        {props.saving ? <Icon name="refreshCw" size={14} className="animate-spin" /> : null}
        {row.hidden ? "Unhide" : "Hide"}
      </button>
    </li>
  );
}
