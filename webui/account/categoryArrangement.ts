import { moveCategoryRow, type CategoryRow } from "./categoryRows.ts";

// The category manager's rows as shown and as last stored (the baseline an order is saved
// against), with move mode (the row being moved and the order to put back on cancel) and the row
// the pointer drags.

export interface CategoryArrangement {
  rows: CategoryRow[];
  baseline: CategoryRow[];
  moving: { id: string; snapshot: CategoryRow[] } | null;
  draggingId: string | null;
}

export type CategoryArrangementEvent =
  | { type: "cleared" }
  | { type: "loaded"; rows: CategoryRow[] }
  | { type: "visibility-stored"; ids: string[]; hidden: boolean }
  | { type: "move-started"; id: string }
  | { type: "move-stepped"; neighbourId: string; placement: "before" | "after" }
  | { type: "move-cancelled" }
  | { type: "move-ended" }
  | { type: "order-stored"; rows: CategoryRow[] }
  | { type: "drag-started"; id: string }
  | { type: "drag-ended" }
  | { type: "dropped"; rows: CategoryRow[] };

export const noCategories: CategoryArrangement = { rows: [], baseline: [], moving: null, draggingId: null };

export function categoryArrangement(state: CategoryArrangement, event: CategoryArrangementEvent): CategoryArrangement {
  switch (event.type) {
    case "cleared":
      return noCategories;
    case "loaded":
      return { ...state, rows: event.rows, baseline: event.rows };
    case "visibility-stored":
      return { ...state, rows: state.rows.map((row) => (event.ids.includes(row.id) ? { ...row, hidden: event.hidden } : row)) };
    case "move-started":
      return { ...state, moving: { id: event.id, snapshot: state.rows } };
    case "move-stepped":
      if (!state.moving) return state;
      return { ...state, rows: moveCategoryRow(state.rows, state.moving.id, event.neighbourId, event.placement) };
    case "move-cancelled":
      return state.moving ? { ...state, rows: state.moving.snapshot, moving: null } : state;
    case "move-ended":
      return { ...state, moving: null };
    case "order-stored":
      return { ...state, baseline: event.rows };
    case "drag-started":
      return { ...state, draggingId: event.id };
    case "drag-ended":
      return { ...state, draggingId: null };
    case "dropped":
      return { ...state, rows: event.rows };
  }
}
