// Arrow keys over controls laid out in numbered rows and columns: left and right keep to the row,
// up and down go to the nearest column of the next row present (rows may skip numbers).

export interface GridCell<T> {
  item: T;
  row: number;
  col: number;
}

/** Off the grid: past its top row (with its first cell) or its bottom row (with its last). */
export interface GridExit<T> {
  leaves: "above" | "below";
  edge: T;
}

/**
 * Where `key` moves from `current`: another cell, out of the grid, or null when `current` is no
 * cell, the key is no arrow, or left/right runs past the end of the row (a caller's linear step).
 */
export function gridStep<T>(cells: readonly GridCell<T>[], current: T, key: string): { to: T } | GridExit<T> | null {
  const sorted = [...cells].sort((a, b) => a.row - b.row || a.col - b.col);
  const here = sorted.find((cell) => cell.item === current);
  if (!here) return null;
  if (key === "ArrowLeft" || key === "ArrowRight") {
    const row = sorted.filter((cell) => cell.row === here.row);
    const next = row[row.indexOf(here) + (key === "ArrowRight" ? 1 : -1)];
    return next ? { to: next.item } : null;
  }
  if (key !== "ArrowUp" && key !== "ArrowDown") return null;
  const rows = [...new Set(sorted.map((cell) => cell.row))];
  const targetRow = rows[rows.indexOf(here.row) + (key === "ArrowDown" ? 1 : -1)];
  if (targetRow === undefined) {
    return key === "ArrowDown" ? { leaves: "below", edge: sorted.at(-1)!.item } : { leaves: "above", edge: sorted[0]!.item };
  }
  let best: GridCell<T> | undefined;
  for (const cell of sorted) {
    if (cell.row !== targetRow) continue;
    if (!best || Math.abs(cell.col - here.col) < Math.abs(best.col - here.col)) best = cell;
  }
  return { to: best!.item };
}
