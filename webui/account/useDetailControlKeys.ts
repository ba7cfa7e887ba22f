import { useEffect, type RefObject } from "react";

// The remote's keys on a form of `data-detail-control` elements: the arrows step from control to
// control, Enter presses a button or starts and ends the editing of a field (`data-field`), and
// Escape backs out one level. While a field is being edited its arrows stay its own.

export interface DetailControlKeys<Field extends string> {
  enabled: boolean;
  rootRef: RefObject<HTMLElement | null>;
  /** Where the arrows start from when nothing on the form has the focus. */
  homeRef: RefObject<HTMLElement | null>;
  editingFieldRef: RefObject<Field | null>;
  /** Escape's first step, when there is one (a confirmation to dismiss): true when it took the key. */
  backOutOfOverlay(): boolean;
  startEditing(input: HTMLInputElement, field: Field): void;
  endEditing(): void;
  stopEditing(): void;
  onClose(): void;
}

const KEYS = ["ArrowDown", "ArrowRight", "ArrowUp", "ArrowLeft", "Enter"];

export function useDetailControlKeys<Field extends string>(keys: DetailControlKeys<Field>): void {
  const { enabled, rootRef, homeRef, editingFieldRef, backOutOfOverlay, startEditing, endEditing, stopEditing, onClose } = keys;
  useEffect(() => {
    if (!enabled) return;
    const onKey = (event: KeyboardEvent) => {
      const controls = [...(rootRef.current?.querySelectorAll<HTMLElement>("[data-detail-control]") ?? [])].filter(
        (c) => !(c as HTMLButtonElement).disabled,
      );
      if (controls.length === 0) return;
      const focused = controls.find((c) => c === document.activeElement);
      const onMarkedField = focused !== undefined && focused.dataset.field !== undefined && focused.dataset.field === editingFieldRef.current;
      if (event.key === "Escape") {
        if (backOutOfOverlay()) return;
        if (onMarkedField) endEditing();
        else onClose();
        return;
      }
      if (!KEYS.includes(event.key)) return;
      if (onMarkedField && event.key !== "Enter") return;
      event.preventDefault();
      const target = focused ?? (homeRef.current && controls.includes(homeRef.current) ? homeRef.current : controls[0]!);
      if (event.key === "Enter") {
        const field = target.dataset.field as Field | undefined;
        if (!field) target.click();
        else if (field === editingFieldRef.current) endEditing();
        else startEditing(target as HTMLInputElement, field);
        return;
      }
      stopEditing();
      const step = event.key === "ArrowDown" || event.key === "ArrowRight" ? 1 : -1;
      controls[Math.max(0, Math.min(controls.length - 1, controls.indexOf(target) + step))]!.focus();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [enabled, endEditing, onClose]);
}
