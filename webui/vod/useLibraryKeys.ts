import { useEffect, type Dispatch, type RefObject, type SetStateAction } from "react";
import { isEditableTarget } from "../ui/editableTarget.ts";
import type { LibraryItem } from "./libraryRules.ts";
import { ROW } from "./libraryTypes.ts";
import { isRemoteSelect } from "./videoPlayerRules.ts";

export type LibraryView = "grid" | "detail" | "player";
export type TopFocus = "search" | "settings" | undefined;

/** What a key acts on, as of the latest render: a key can arrive before that render's effects run. */
export interface LibraryKeyState {
  view: LibraryView;
  sortMenuOpen: boolean;
  topFocus: TopFocus;
  focusIndex: number;
  shownItems: LibraryItem[];
  goToIndex: (target: number) => void;
}

export interface LibraryKeyActions {
  type: "vod" | "series";
  mode: "dpad" | "mouse";
  testId: string;
  openedOnDetail: boolean;
  detailActions: RefObject<HTMLDivElement | null>;
  pageChange?: (page: string) => void;
  initialDetailBack?: () => void;
  openMainSidebar?: () => void;
  setSortMenuOpen: Dispatch<SetStateAction<boolean>>;
  setView: (view: LibraryView) => void;
  setTopFocus: (focus: TopFocus) => void;
  setActionIndex: Dispatch<SetStateAction<number>>;
  openDetail: (item: LibraryItem) => void;
}

/**
 * The remote's keys on the library: back closes the sort menu, then the detail, then the page;
 * the arrows move through the grid, the top buttons and a detail's actions; select opens.
 */
export function useLibraryKeys(keyState: RefObject<LibraryKeyState>, on: LibraryKeyActions): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const s = keyState.current!;
      const back = event.key === "Escape" || event.key === "Backspace";
      if (s.sortMenuOpen && back) {
        event.preventDefault();
        on.setSortMenuOpen(false);
        return;
      }
      if (s.view === "player") return;
      if (back) {
        if (isEditableTarget(event.target)) return;
        event.preventDefault();
        if (s.view === "detail") {
          if (on.openedOnDetail) on.initialDetailBack?.();
          else on.setView("grid");
        } else on.pageChange?.("epg");
        return;
      }
      // While the sidebar holds the focus, its own moves apply.
      if (event.target instanceof Element && event.target.closest("[data-library-sidebar]")) return;
      const select = isRemoteSelect(event) || event.charCode === 13 || event.charCode === 23;
      if (s.view === "detail") {
        // Keys inside a detail area with its own moves (the episodes) are that area's.
        if (event.target instanceof Element && event.target.closest("[data-own-keys]")) return;
        // The information scrolls by page keys, and for films (no episode area below) by up and down too.
        const pageKeys: Record<string, number> = { PageDown: 120, PageUp: -120, ...(on.type === "vod" ? { ArrowDown: 120, ArrowUp: -120 } : {}) };
        const scroll = pageKeys[event.key];
        if (scroll !== undefined) {
          event.preventDefault();
          document.querySelector(`[data-testid='${on.testId}'] [data-detail-scroll]`)?.scrollBy?.({ top: scroll, behavior: "smooth" });
          return;
        }
        const buttons = [...(on.detailActions.current?.querySelectorAll<HTMLButtonElement>("button") ?? [])];
        if (event.key === "ArrowRight" || event.key === "ArrowLeft") {
          event.preventDefault();
          on.setActionIndex((i) => {
            const next = Math.max(0, Math.min(buttons.length - 1, i + (event.key === "ArrowRight" ? 1 : -1)));
            buttons[next]?.focus();
            return next;
          });
        }
        return;
      }
      if (on.mode !== "dpad" || isEditableTarget(event.target)) return;
      if (s.topFocus) {
        if (event.key === "ArrowRight") on.setTopFocus("settings");
        else if (event.key === "ArrowLeft") on.setTopFocus("search");
        else if (event.key === "ArrowDown") on.setTopFocus(undefined);
        else if (select) {
          if (s.topFocus === "search") on.pageChange?.("search");
          else on.setSortMenuOpen((open) => !open);
        } else return;
        event.preventDefault();
        return;
      }
      const moves: Record<string, number> = { ArrowRight: 1, ArrowLeft: -1, ArrowDown: ROW, ArrowUp: -ROW };
      const step = moves[event.key];
      if (step !== undefined) {
        event.preventDefault();
        if (event.key === "ArrowLeft" && s.focusIndex === 0 && s.shownItems.length > 0) on.openMainSidebar?.();
        else if (event.key === "ArrowUp" && s.focusIndex < ROW) on.setTopFocus("search");
        else s.goToIndex(s.focusIndex + step);
        return;
      }
      if (select && s.shownItems[s.focusIndex]) {
        event.preventDefault();
        on.openDetail(s.shownItems[s.focusIndex]!);
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  });
}
