import { describe, expect, it } from "vitest";
import { computeMenuPosition } from "./menuPosition.ts";

const viewport = { width: 1280, height: 720 };
const size = { width: 220, height: 340 };

describe("computeMenuPosition", () => {
  it.each([
    ["inside the viewport", { type: "point", x: 100, y: 200 }, { left: 100, top: 200 }],
    ["near the bottom right corner", { type: "point", x: 1270, y: 710 }, { left: 1048, top: 368 }],
    ["beyond the top left", { type: "point", x: -40, y: 3 }, { left: 12, top: 12 }],
  ])("a point %s", (_name, anchor, expected) => {
    expect(computeMenuPosition(anchor, size, viewport)).toEqual(expected);
  });

  it("pins the menu to 12, 12 in a viewport smaller than the menu", () => {
    expect(computeMenuPosition({ type: "point", x: 150, y: 150 }, size, { width: 200, height: 300 })).toEqual({
      left: 12,
      top: 12,
    });
  });

  it.each([undefined, null, { type: "element" }, { type: "point", x: "1", y: 2 }])("centres for the anchor %j", (anchor) => {
    expect(computeMenuPosition(anchor, size, viewport)).toEqual({
      left: "50%",
      top: "50%",
      transform: "translate(-50%, -50%)",
    });
  });

  it("uses the point itself without a window, and 220 × 340 by default", () => {
    expect(computeMenuPosition({ type: "point", x: 5, y: 6 }, size, null)).toEqual({ left: 5, top: 6 });
    Object.assign(window, { innerWidth: 1000, innerHeight: 500 });
    expect(computeMenuPosition({ type: "point", x: 990, y: 490 })).toEqual({ left: 768, top: 148 });
  });
});
