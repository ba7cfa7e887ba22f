import { describe, expect, it } from "vitest";
import { gridStep, type GridCell } from "./gridStep.ts";

// Row 0: a b c · row 2: d _ e · row 3: _ f  (given out of order, as a page may list them)
const cells: GridCell<string>[] = [
  { item: "e", row: 2, col: 2 },
  { item: "a", row: 0, col: 0 },
  { item: "f", row: 3, col: 1 },
  { item: "c", row: 0, col: 2 },
  { item: "d", row: 2, col: 0 },
  { item: "b", row: 0, col: 1 },
];

describe("gridStep", () => {
  it.each([
    ["a", "ArrowRight", { to: "b" }],
    ["b", "ArrowLeft", { to: "a" }],
    ["c", "ArrowRight", null],
    ["a", "ArrowLeft", null],
    ["d", "ArrowRight", { to: "e" }],
    ["c", "ArrowDown", { to: "e" }],
    ["b", "ArrowDown", { to: "d" }],
    ["e", "ArrowUp", { to: "c" }],
    ["d", "ArrowDown", { to: "f" }],
    ["f", "ArrowUp", { to: "d" }],
    ["b", "ArrowUp", { leaves: "above", edge: "a" }],
    ["f", "ArrowDown", { leaves: "below", edge: "f" }],
    ["x", "ArrowDown", null],
    ["a", "Enter", null],
  ] as const)("from %s, %s goes to %j", (current, key, expected) => {
    expect(gridStep(cells, current, key)).toEqual(expected);
  });
});
