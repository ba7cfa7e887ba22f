import { describe, expect, it } from "vitest";
import { compareVersions } from "./compareVersions.ts";

describe("compareVersions", () => {
  // [a, b, sign of compareVersions(a, b)]
  const cases: [string, string, -1 | 0 | 1][] = [
    ["0.18.1", "0.18.1", 0],
    ["v0.19", "0.18.1", 1],
    [" V1.2.3 ", "1.2.3", 0],
    ["1.2", "1.2.0", 0],
    ["1.01.0", "1.1.0", 0],
    ["1.2.3+7", "1.2.3", 0],
    ["1.x.0", "1.0.0", 0],
    ["1.2.3.1", "1.2.3", 1],
    ["0.18.0", "0.18.1", -1],
    ["0.10.0", "0.9.9", 1],
    ["1.0.0", "1.0.0-rc.1", 1],
    ["1.0.0-rc.2", "1.0.0-rc.10", -1],
    ["1.0.0-beta-2", "1.0.0-beta-1", 0],
    ["1.0.0-", "1.0.0", 0],
    ["1.0.0-rc", "1.0.0-rc.1", -1],
    ["1.0.0-alpha", "1.0.0-beta", -1],
    ["1.0.0-rc.01", "1.0.0-rc.1", -1],
  ];
  it.each(cases)("%s against %s", (a, b, expected) => {
    expect(Math.sign(compareVersions(a, b))).toBe(expected);
    expect(Math.sign(compareVersions(b, a))).toBe(-expected || 0);
  });

  it("answers the difference of the first differing core numbers", () => {
    expect(compareVersions("0.21.0", "0.18.4")).toBe(3);
  });
});
