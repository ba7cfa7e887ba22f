import { describe, expect, it } from "vitest";
import { categoryArrangement, noCategories, type CategoryArrangement, type CategoryArrangementEvent } from "./categoryArrangement.ts";
import type { CategoryRow } from "./categoryRows.ts";

const row = (id: string, sortOrder: number, hidden = false): CategoryRow => ({ id, name: `Cat ${id}`, hidden, sortOrder, streamCount: 1 });
const [a, b, c] = [row("a", 0), row("b", 1), row("c", 2)];
const stored: CategoryArrangement = { ...noCategories, rows: [a, b, c], baseline: [a, b, c] };
const movingB: CategoryArrangement = { ...stored, moving: { id: "b", snapshot: [a, b, c] } };

describe("the category manager's arrangement", () => {
  it.each<[string, CategoryArrangement, CategoryArrangementEvent, CategoryArrangement]>([
    ["loaded rows are the baseline too", noCategories, { type: "loaded", rows: [a, b] }, { ...noCategories, rows: [a, b], baseline: [a, b] }],
    ["a new source clears everything", { ...movingB, draggingId: "a" }, { type: "cleared" }, noCategories],
    ["stored visibility changes the rows named, not the baseline", stored, { type: "visibility-stored", ids: ["a", "c"], hidden: true }, { ...stored, rows: [row("a", 0, true), b, row("c", 2, true)] }],
    ["move mode keeps the order to put back", stored, { type: "move-started", id: "b" }, movingB],
    ["a step moves the row in move mode", movingB, { type: "move-stepped", neighbourId: "a", placement: "before" }, { ...movingB, rows: [row("b", 0), row("a", 1), c] }],
    ["a step outside move mode does nothing", stored, { type: "move-stepped", neighbourId: "a", placement: "before" }, stored],
    ["cancel puts the order back", { ...movingB, rows: [b, a, c] }, { type: "move-cancelled" }, stored],
    ["the end of move mode keeps the order", { ...movingB, rows: [b, a, c] }, { type: "move-ended" }, { ...stored, rows: [b, a, c] }],
    ["a stored order is the new baseline", { ...stored, rows: [b, a, c] }, { type: "order-stored", rows: [b, a, c] }, { ...stored, rows: [b, a, c], baseline: [b, a, c] }],
    ["a drag holds its row", stored, { type: "drag-started", id: "c" }, { ...stored, draggingId: "c" }],
    ["and lets go of it", { ...stored, draggingId: "c" }, { type: "drag-ended" }, stored],
    ["a drop shows its order before it is stored", stored, { type: "dropped", rows: [c, a, b] }, { ...stored, rows: [c, a, b] }],
  ])("%s", (_name, from, event, expected) => {
    expect(categoryArrangement(from, event)).toEqual(expected);
  });
});
