import { describe, expect, it } from "vitest";
import { formatAddedDate, formatLongDate, formatMinutes, formatReleaseDate, formatRunTime } from "./formatting.ts";

describe("formatMinutes", () => {
  it.each([
    [90, "1h 30m"],
    [45, "45m"],
    [120, "2h 0m"],
    [89.5, "1h 30m"],
    // The test for 0 or less comes before rounding.
    [0.4, "0m"],
    [0, undefined],
    [-5, undefined],
    [Number.NaN, undefined],
    [Number.POSITIVE_INFINITY, undefined],
  ])("%s gives %j", (minutes, text) => expect(formatMinutes(minutes)).toBe(text));
});

describe("formatRunTime", () => {
  it.each<[unknown, string | undefined]>([
    ["01:45:00", "1h 45m"],
    ["1:30", "1h 30m"],
    ["95:00", "1h 35m"],
    ["1:75", "1m"],
    ["1.30", "1h 30m"],
    ["1,30", "1h 30m"],
    ["1.5", "1h 30m"],
    ["90", "1h 30m"],
    [90, "1h 30m"],
    ["45", "45m"],
    ["13.30", "13m"],
    [" 45 min ", "45 min"],
    ["0", "0"],
    ["--", "--"],
    ["", undefined],
    ["   ", undefined],
    [null, undefined],
    [undefined, undefined],
  ])("%j gives %j", (value, text) => expect(formatRunTime(value)).toBe(text));
});

describe("dates", () => {
  it("writes the long date of the locale", () => {
    expect(formatLongDate(new Date(2021, 2, 5))).toBe("March 5, 2021");
  });

  it.each<[string | null | undefined, string | undefined]>([
    ["2021-3-5 extra", "March 5, 2021"],
    ["2021-03-05", "March 5, 2021"],
    ["March 5, 2021", "March 5, 2021"],
    ["unknown", "unknown"],
    ["  ", undefined],
    [null, undefined],
  ])("release date %j gives %j", (text, shown) => expect(formatReleaseDate(text)).toBe(shown));

  it.each<[unknown, string | undefined]>([
    [1609459200, "January 1, 2021"],
    ["1609459200000", "January 1, 2021"],
    ["2021-01-01", "January 1, 2021"],
    ["soon", "soon"],
    ["", undefined],
    [null, undefined],
  ])("added date %j gives %j", (value, shown) => expect(formatAddedDate(value)).toBe(shown));
});
