// Small texts and helpers shared by the live pages.

/** Start and stop in the user's locale, hour and two-digit minute, joined by an en dash. */
export function programTimeRange(program: { start: number; stop: number }): string {
  const format = (seconds: number) =>
    new Date(seconds * 1000).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });
  return `${format(program.start)} – ${format(program.stop)}`;
}

/** Up to two initials of the first two words, or "TV". */
export function channelInitials(name: string | null | undefined): string {
  const initials = (name ?? "")
    .split(/\s+/)
    .map((word) => word.replace(/[^\p{L}\p{N}]/gu, ""))
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => word[0]!.toUpperCase())
    .join("");
  return initials || "TV";
}

export function scrollIntoViewNearest(element: Element | null | undefined): void {
  element?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
}
