import { useEffect, type RefObject } from "react";
import { gridStep } from "../ui/gridStep.ts";
import { isSelectKey } from "../ui/selectKeys.ts";

// The remote's keys on the category manager. The arrows move over its controls as a grid (the
// `data-grid-row`/`data-grid-col` cells) and in order where the grid has no cell; Enter presses,
// starts the search's editing or starts move mode on a row; Escape backs out one level. In move
// mode the up and down arrows move the row, Enter stores the order and the other arrows do
// nothing.

const ARROWS = ["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"];

export interface CategoryManagerKeys {
  enabled: boolean;
  rootRef: RefObject<HTMLElement | null>;
  moving: boolean;
  saving: boolean;
  searchEditing: boolean;
  onSearchEditingChange(editing: boolean): void;
  focusReload(): void;
  cancelMove(): void;
  moveStep(down: boolean): void;
  saveMove(): void;
  startMove(id: string): void;
  onBack(): void;
}

export function useCategoryManagerKeys(keys: CategoryManagerKeys): void {
  useEffect(() => {
    if (!keys.enabled) return;
    const { rootRef, moving, searchEditing } = keys;
    const onKey = (event: KeyboardEvent) => {
      const focused = document.activeElement as HTMLElement | null;
      const onSearch = focused?.dataset.focusKey === "search";
      if (event.key === "Escape") {
        event.preventDefault();
        if (moving) keys.cancelMove();
        else if (onSearch && searchEditing) {
          keys.onSearchEditingChange(false);
          keys.focusReload();
        } else keys.onBack();
        return;
      }
      const enter = isSelectKey(event.key);
      if (moving) {
        if (event.key === "ArrowDown" || event.key === "ArrowUp") {
          event.preventDefault();
          keys.moveStep(event.key === "ArrowDown");
        } else if (ARROWS.includes(event.key)) event.preventDefault();
        else if (enter) {
          event.preventDefault();
          if (!keys.saving) keys.saveMove();
        }
        return;
      }
      if (!enter && !ARROWS.includes(event.key)) return;
      if (onSearch && searchEditing) return;
      event.preventDefault();
      if (enter) {
        if (!focused) return;
        if (onSearch) {
          keys.onSearchEditingChange(true);
          (focused as HTMLInputElement).select();
        } else if (focused.dataset.rowMain !== undefined) {
          keys.startMove(focused.dataset.rowMain);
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
}
