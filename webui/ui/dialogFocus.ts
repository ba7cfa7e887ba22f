// The remote-control focus trap of a dialog, as plain rules over keys and lists.

export const FOCUSABLE_SELECTOR = [
  "button:not(:disabled)",
  "[href]",
  "input:not(:disabled)",
  "select:not(:disabled)",
  "textarea:not(:disabled)",
  "[tabindex]:not([tabindex='-1'])",
  ".focusable:not(:disabled)",
].join(", ");

export type DialogKeyAction = { kind: "close" } | { kind: "step"; step: 1 | -1 } | { kind: "select" };

export function dialogKeyAction(key: string, shiftKey: boolean): DialogKeyAction | null {
  switch (key) {
    case "Escape":
    case "Backspace":
    case "Back":
      return { kind: "close" };
    case "Tab":
      return { kind: "step", step: shiftKey ? -1 : 1 };
    case "ArrowDown":
    case "ArrowRight":
      return { kind: "step", step: 1 };
    case "ArrowUp":
    case "ArrowLeft":
      return { kind: "step", step: -1 };
    case "Enter":
    case "NumpadEnter":
    case "Select":
      return { kind: "select" };
    default:
      return null;
  }
}

/** The index a step lands on, wrapping around; a focus outside the list counts as index 0. */
export function steppedIndex(count: number, current: number, step: number): number {
  if (count === 0) return -1;
  const from = current < 0 ? 0 : current;
  return (((from + step) % count) + count) % count;
}

/** In document order; matching each element keeps that order whatever the selector engine does. */
export function focusableElements(box: HTMLElement): HTMLElement[] {
  return Array.from(box.querySelectorAll<HTMLElement>("*")).filter((element) => element.matches(FOCUSABLE_SELECTOR));
}
