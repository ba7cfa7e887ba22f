// Pages find remote-navigable elements by their data-focus-key attribute.

/** The focus key of the nearest element enclosing the document's focus, the focused one included. */
export function focusedElementFocusKey(doc: Document = document): string | null {
  return doc.activeElement?.closest("[data-focus-key]")?.getAttribute("data-focus-key") ?? null;
}

/** The element carrying the focus key; compared as text, so no key needs selector escaping. */
export function elementByFocusKey(focusKey: string, doc: Document = document): HTMLElement | null {
  for (const element of doc.querySelectorAll<HTMLElement>("[data-focus-key]")) {
    if (element.getAttribute("data-focus-key") === focusKey) return element;
  }
  return null;
}
