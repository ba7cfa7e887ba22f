import { describe, expect, it } from "vitest";
import {
  acceptKeyRepeat,
  channelsFromStreams,
  cycleId,
  guideArrowTarget,
  guideDateLabel,
  guideExtent,
  guideWindow,
  hourLabel,
  nearestProgram,
  noGuideSelection,
  nowOffset,
  programSelection,
  resolveGuideSelection,
  timeSlots,
  type GuideProgram,
} from "./guideModel.ts";

const at = (h: number, m: number) => new Date(2026, 0, 5, h, m);

describe("time axis", () => {
  it.each([
    [at(23, 40), 23.5, 32.5],
    [at(14, 29), 14, 23],
    [at(14, 30), 14.5, 23.5],
  ])("window of %s", (date, start, end) => expect(guideWindow(date)).toEqual({ startHour: start, endHour: end }));

  it("labels wrap past midnight and the default slots span 13 to 22", () => {
    expect(timeSlots(at(23, 40)).slice(0, 2).map(hourLabel)).toEqual(["11:30 PM", "12:00 AM"]);
    const slots = timeSlots();
    expect(slots).toHaveLength(19);
    expect([slots[0], slots[1], slots[18]]).toEqual([13, 13.5, 22]);
  });

  it.each([
    [0, "12:00 AM"],
    [0.5, "12:30 AM"],
    [12.5, "12:30 PM"],
    [13, "1:00 PM"],
    [-1, "11:00 PM"],
    [25.25, "1:15 AM"],
  ])("hourLabel(%s) = %s", (h, label) => expect(hourLabel(h)).toBe(label));

  it("places now and sizes the grid", () => {
    expect(nowOffset(at(14, 15), 14)).toBe(200 + 65);
    const extent = guideExtent(at(14, 15), 14, 23);
    expect(extent.totalWidth).toBe(2470);
    expect(extent.timelineStart).toBe(Math.floor(at(14, 0).getTime() / 1000));
    expect(guideDateLabel(at(14, 15))).toBe("Mon, Jan 5, 2:15 PM");
  });
});

describe("channels and cursor", () => {
  it("sorts by name and numbers the channels", () => {
    const list = [{ stream_id: 5, name: "b", stream_icon: "i.png", url: "u" }, { name: "a", series_id: 9 }, { name: "c" }];
    expect(channelsFromStreams(list)).toEqual([
      { id: "9", number: "1", name: "a", logo: "TV" },
      { id: "stream_5", number: "2", name: "b", streamIcon: "i.png", url: "u" },
      { id: "2", number: "3", name: "c", logo: "TV" },
    ]);
  });

  it.each([
    [[], "x", "down", false, "x"],
    [["a", "b"], "zz", "down", false, "a"],
    [["a", "b", "c"], "c", "down", true, "a"],
    [["a", "b", "c"], "c", "down", false, "c"],
    [["a", "b", "c"], "a", "up", true, "c"],
    [["a", "b", "c"], "b", "up", false, "a"],
  ])("cycleId(%o, %s, %s, wrap %s) = %s", (list, current, direction, wrap, expected) =>
    expect(cycleId(list, current, direction, wrap)).toBe(expected),
  );

  it("lets keys through 75 ms apart", () => {
    expect(acceptKeyRepeat(null, 0)).toBe(true);
    expect(acceptKeyRepeat(1000, 1050)).toBe(false);
    expect(acceptKeyRepeat(1000, 1080)).toBe(true);
  });
});

describe("programmes", () => {
  const p = (start: number, stop: number, title = `${start}`): GuideProgram => ({ channel_id: "c", start, stop, title });
  const programs = [p(300, 400), p(100, 200), p(200, 300)];

  it.each([
    [200, 0, 1000, "200"],
    [250, 0, 1000, "200"],
    [50, 0, 1000, "100"],
    [50, 250, 1000, "200"],
    [50, 450, 1000, null],
  ])("nearest to %s in [%s, %s)", (anchor, from, to, title) =>
    expect(nearestProgram(programs, anchor, from, to)?.title ?? null).toBe(title),
  );

  it("follows the clock only from the programme that was current", () => {
    const rows = [{ channelId: "c", programs }];
    const current = programSelection("c", programs[1]!);
    expect(resolveGuideSelection(current, rows, 210, 150)).toEqual(programSelection("c", programs[2]!));
    const chosen = programSelection("c", programs[0]!);
    expect(resolveGuideSelection(chosen, rows, 210, 150)).toBe(chosen);
    expect(resolveGuideSelection(null, rows, 450, null)).toEqual(noGuideSelection("c"));
    expect(resolveGuideSelection({ channelId: "c", programKey: "c:1:2", kind: "program" }, rows, 150, 140)).toEqual(current);
    expect(resolveGuideSelection(current, [], 150, 140)).toBeNull();
  });
});

describe("arrow navigation", () => {
  const p = (channel: string, start: number, stop: number): GuideProgram => ({ channel_id: channel, start, stop, title: `${channel}${start}` });
  const rows = [
    { channelId: "a", programs: [p("a", 0, 100), p("a", 100, 200), p("a", 200, 300)] },
    { channelId: "b", programs: [p("b", 50, 150), p("b", 150, 250)] },
    { channelId: "c", programs: [] },
  ];
  const key = (channel: string, program: GuideProgram) => `${channel}:${program.start}:${program.stop}`;

  it.each([
    ["left on the running programme leaves the grid", "a", key("a", rows[0]!.programs[1]!), "left", "leave"],
    ["right on the last programme stays", "a", key("a", rows[0]!.programs[2]!), "right", "stay"],
    ["right moves to the next programme", "a", key("a", rows[0]!.programs[1]!), "right", "a:200:300"],
    ["left moves to the previous programme", "a", key("a", rows[0]!.programs[2]!), "left", "a:100:200"],
    ["down keeps the time position", "a", key("a", rows[0]!.programs[1]!), "down", "b:50:150"],
    ["down onto a row without a guide selects its no-guide cell", "b", key("b", rows[1]!.programs[0]!), "down", "no-guide:c"],
    ["down on the last row stays on it", "c", "no-guide:c", "down", "no-guide:c"],
    ["left on the no-guide cell when nothing runs leaves", "c", "no-guide:c", "left", "leave"],
    ["an unknown row leaves", "zz", "x", "up", "leave"],
  ] as const)("%s", (_name, channel, current, direction, expected) => {
    const result = guideArrowTarget(rows, channel, current, direction, 120, 0, 1000);
    expect(typeof result === "string" ? result : result.selection.programKey).toBe(expected);
  });
});
