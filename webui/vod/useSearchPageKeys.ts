import { useEffect, type RefObject } from "react";

/** Whether a control shows: no section around it is folded, a folded section's own heading aside. */
function isShown(el: HTMLElement): boolean {
  const around = el.tagName === "SUMMARY" ? el.parentElement?.parentElement : el.parentElement;
  return !around?.closest("details:not([open])");
}

/** With a remote, up and down walk the page's visible controls and select presses the focused one. */
export function useSearchPageKeys(page: RefObject<HTMLElement | null>, active: boolean): void {
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      const root = page.current;
      if (!root) return;
      const targets = [...root.querySelectorAll<HTMLElement>("button, input, summary, [tabindex]")].filter(
        (el) => !(el as HTMLButtonElement).disabled && isShown(el),
      );
      const focused = document.activeElement as HTMLElement | null;
      const at = focused ? targets.indexOf(focused) : -1;
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        if (targets.length === 0) return;
        event.preventDefault();
        const step = event.key === "ArrowDown" ? 1 : -1;
        targets[at < 0 ? 0 : (at + step + targets.length) % targets.length]!.focus();
      } else if (event.key === "Enter" || event.key === "NumpadEnter" || event.key === "Select") {
        if (focused instanceof HTMLInputElement && at >= 0) return;
        event.preventDefault();
        if (at >= 0 && (focused instanceof HTMLButtonElement || focused?.tagName === "SUMMARY")) focused!.click();
        else targets[0]?.focus();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [page, active]);
}
