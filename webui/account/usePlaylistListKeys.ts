import { useEffect, type RefObject } from "react";
import { gridStep } from "../ui/gridStep.ts";

// The remote's keys on the playlist list: the arrows move over the table as a grid (and step in
// order off its edges), Enter activates the focused control, Escape leaves the page.

const KEYS = ["ArrowDown", "ArrowRight", "ArrowUp", "ArrowLeft", "Enter"];

/** The next control of a D-pad arrow in the table, or null when a linear step decides. */
function gridTarget(current: HTMLElement, key: string, controls: HTMLElement[], listTop: () => void): HTMLElement | null | "stay" {
  const cells = controls
    .filter((c) => c.dataset.playlistRow !== undefined)
    .map((item) => ({ item, row: Number(item.dataset.playlistRow), col: Number(item.dataset.playlistCol) }));
  const step = gridStep(cells, current, key);
  if (step === null || "to" in step) return step?.to ?? null;
  if (step.leaves === "below") return controls[controls.indexOf(step.edge) + 1] ?? null;
  listTop();
  return "stay";
}

export interface PlaylistListKeys {
  enabled: boolean;
  controls(): HTMLElement[];
  listRef: RefObject<HTMLElement | null>;
  focusIndex: number;
  onFocusIndexChange(index: number): void;
  activate(target: HTMLElement): void;
  onBack(): void;
}

export function usePlaylistListKeys({ enabled, controls, listRef, focusIndex, onFocusIndexChange, activate, onBack }: PlaylistListKeys): void {
  useEffect(() => {
    if (!enabled) return;
    const onKey = (event: KeyboardEvent) => {
      const list = controls();
      if (list.length === 0) return;
      if (event.key === "Escape") {
        onBack();
        return;
      }
      if (!KEYS.includes(event.key)) return;
      event.preventDefault();
      const focused = list.find((c) => c === document.activeElement);
      const current = focused ?? list[Math.min(focusIndex, list.length - 1)]!;
      if (event.key === "Enter") {
        activate(current);
        return;
      }
      const scrollTop = () => listRef.current?.scrollTo?.({ top: 0, behavior: "smooth" });
      const target = gridTarget(current, event.key, list, scrollTop);
      if (target === "stay") return;
      const next =
        target ??
        list[Math.max(0, Math.min(list.length - 1, list.indexOf(current) + (event.key === "ArrowDown" || event.key === "ArrowRight" ? 1 : -1)))]!;
      onFocusIndexChange(list.indexOf(next));
      next.focus({ preventScroll: true });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [enabled, controls, focusIndex, activate, onBack]);
}
