import { describe, expect, it } from "vitest";
import { buildCategoryRows, changedOrderRows, filterCategoryRows, moveCategoryRow, rowsToSaveOrder, type CategoryRow } from "./categoryRows.ts";

const names = ["Kids", "News", "Sport", "Arts", "Docs", "Films", "Music", "Travel", "Weather", "Zoo"];
const categories = names.map((name, i) => ({ category_id: String(i), category_name: name }));

const rows = (...spec: [string, boolean?][]): CategoryRow[] =>
  spec.map(([name, hidden = false], sortOrder) => ({ id: name, name, hidden, sortOrder, streamCount: 0 }));
const order = (list: CategoryRow[]) => list.map((row) => `${row.name}:${row.sortOrder}`);

describe("buildCategoryRows", () => {
  it("puts the stored order first and numbers the others after it by their place in the name order", () => {
    const prefs = [
      { category_id: "2", sort_order: 0 },
      { category_id: "0", sort_order: 1, hidden: true },
      { category_id: "9", sort_order: 2 },
    ];
    const built = buildCategoryRows(categories, prefs, { "1": 4 });
    expect(order(built)).toEqual([
      "Sport:0", "Kids:1", "Zoo:2", "Arts:3", "Docs:4", "Films:5", "Music:7", "News:8", "Travel:10", "Weather:11",
    ]);
    expect(built.find((row) => row.name === "Kids")!.hidden).toBe(true);
    expect(built.find((row) => row.name === "News")!.streamCount).toBe(4);
    expect(built.find((row) => row.name === "Arts")!.streamCount).toBe(0);
  });

  it("shows categories with the same stored order by name, and without prefs all by name from 0", () => {
    const built = buildCategoryRows(categories.slice(0, 3), [
      { category_id: "2", sort_order: 5 },
      { category_id: "1", sort_order: 5 },
      { category_id: "0", sort_order: 5 },
    ], {});
    expect(built.map((row) => row.name)).toEqual(["Kids", "News", "Sport"]);
    expect(order(buildCategoryRows(categories.slice(0, 3), [], {}))).toEqual(["Kids:0", "News:1", "Sport:2"]);
  });
});

describe("reordering", () => {
  it("moves a row before or after another and renumbers all; unknown or equal ids change nothing", () => {
    const list = rows(["A"], ["B"], ["C"], ["D"]);
    expect(order(moveCategoryRow(list, "A", "C", "after"))).toEqual(["B:0", "C:1", "A:2", "D:3"]);
    expect(order(moveCategoryRow(list, "D", "B", "before"))).toEqual(["A:0", "D:1", "B:2", "C:3"]);
    expect(moveCategoryRow(list, "A", "A", "after")).toBe(list);
    expect(moveCategoryRow(list, "A", "X", "after")).toBe(list);
  });

  it("moves past the next row shown when a filter hides the rows between", () => {
    const list = rows(["A"], ["B", true], ["C"]);
    const shown = filterCategoryRows(list, "visible", "");
    expect(shown.map((row) => row.name)).toEqual(["A", "C"]);
    expect(order(moveCategoryRow(list, "A", shown[1]!.id, "after"))).toEqual(["B:0", "C:1", "A:2"]);
  });

  it("saves every row once any row moved, and nothing otherwise", () => {
    const baseline = rows(["A"], ["B"], ["C"]);
    const moved = moveCategoryRow(baseline, "C", "A", "before");
    expect(changedOrderRows(baseline, moved).map((row) => row.name)).toEqual(["C", "A", "B"]);
    expect(rowsToSaveOrder(baseline, moved)).toBe(moved);
    expect(rowsToSaveOrder(baseline, baseline.map((row) => ({ ...row })))).toEqual([]);
    expect(changedOrderRows(baseline.slice(0, 2), baseline).map((row) => row.name)).toEqual(["C"]);
  });
});

describe("filterCategoryRows", () => {
  it.each([
    ["all", "", ["News", "Sports", "Kids"]],
    ["visible", "", ["News", "Kids"]],
    ["hidden", "", ["Sports"]],
    ["all", "  S ", ["News", "Sports", "Kids"].filter((n) => n.toLowerCase().includes("s"))],
    ["visible", "KID", ["Kids"]],
  ] as const)("filter %s with search %j", (filter, search, expected) => {
    const list = rows(["News"], ["Sports", true], ["Kids"]);
    expect(filterCategoryRows(list, filter, search).map((row) => row.name)).toEqual(expected);
  });
});
