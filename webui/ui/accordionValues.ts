/** The open values after toggling `value`: closing removes it; opening adds it, or opens it alone. */
export function toggleOpenValues(open: readonly string[], value: string, multiple: boolean): string[] {
  if (open.includes(value)) return open.filter((v) => v !== value);
  return multiple ? [...open, value] : [value];
}
