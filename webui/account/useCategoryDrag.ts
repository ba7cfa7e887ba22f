import { useRef, type Dispatch, type PointerEvent as ReactPointerEvent } from "react";
import type { CatalogueType } from "../sources/providerAdapter.ts";
import { errorMessage } from "./authFailureText.ts";
import type { CategoryArrangement, CategoryArrangementEvent } from "./categoryArrangement.ts";
import type { CategoryManagerEvent } from "./categoryManagerWork.ts";
import { saveCategoryOrder } from "./categoryPrefWrites.ts";
import { changedOrderRows, moveCategoryRow, rowsToSaveOrder, type CategoryRow } from "./categoryRows.ts";

// Reordering categories with a fine pointer: the grip picks a row up, a preview follows the
// pointer, and the drop puts the row before the first row whose middle lies below the pointer
// (after the last when there is none) and stores the new order at once.

const nextTick = (run: () => void) => setTimeout(run, 0);

export interface CategoryDrag {
  sourceId: string;
  type: CatalogueType;
  arrangement: CategoryArrangement;
  arrange: Dispatch<CategoryArrangementEvent>;
  dispatch: Dispatch<CategoryManagerEvent>;
  shown: CategoryRow[];
  dragAllowed: boolean;
  /** A search or running work forbids storing a drop. */
  dropAllowed: boolean;
  rowBox(id: string): DOMRect | undefined;
  onCategoriesChanged(type: CatalogueType): Promise<void>;
}

export function useCategoryDrag(drag: CategoryDrag) {
  const { arrangement, arrange, dispatch, shown } = drag;
  const previewRef = useRef<HTMLDivElement>(null);
  const dragOffset = useRef({ x: 0, y: 0 });

  const endDrag = () => arrange({ type: "drag-ended" });

  const movePreview = (x: number, y: number) => {
    const preview = previewRef.current;
    if (preview) preview.style.transform = `translate(${x - dragOffset.current.x}px, ${y - dragOffset.current.y}px)`;
  };

  const onGripDown = (event: ReactPointerEvent<HTMLButtonElement>, row: CategoryRow) => {
    if (!drag.dragAllowed) return;
    const box = (event.currentTarget.closest("[data-category-row]") as HTMLElement).getBoundingClientRect();
    dragOffset.current = { x: event.clientX - box.left, y: event.clientY - box.top };
    arrange({ type: "drag-started", id: row.id });
    event.currentTarget.setPointerCapture?.(event.pointerId);
    nextTick(() => movePreview(event.clientX, event.clientY));
  };

  const onGripMove = (event: ReactPointerEvent<HTMLButtonElement>) => {
    if (arrangement.draggingId) movePreview(event.clientX, event.clientY);
  };

  const onGripUp = async (event: ReactPointerEvent<HTMLButtonElement>) => {
    const { rows, baseline, draggingId: id } = arrangement;
    if (!id) return;
    endDrag();
    const others = shown.filter((row) => row.id !== id);
    if (others.length === 0) return;
    let target: CategoryRow | undefined;
    let placement: "before" | "after" = "before";
    for (const row of others) {
      const box = drag.rowBox(row.id);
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
    if (!drag.dropAllowed || changedOrderRows(rows, moved).length === 0) return;
    arrange({ type: "dropped", rows: moved });
    dispatch({ type: "reorder-started" });
    try {
      await saveCategoryOrder(drag.sourceId, drag.type, rowsToSaveOrder(baseline, moved));
      arrange({ type: "order-stored", rows: moved });
      await drag.onCategoriesChanged(drag.type);
    } catch (failure) {
      dispatch({ type: "reorder-failed", message: errorMessage(failure, "Failed to save category order") });
    } finally {
      dispatch({ type: "reorder-ended" });
    }
  };

  return { previewRef, endDrag, onGripDown, onGripMove, onGripUp };
}
