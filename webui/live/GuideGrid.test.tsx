import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { GuideGrid, programPlacement, programsByChannel, virtualRows, type GuideGridProps } from "./GuideGrid.tsx";
import { guideExtent, guideWindow, type GuideChannel, type GuideProgram } from "../media/guideModel.ts";

const now = new Date(2026, 0, 5, 14, 10);
const { startHour, endHour } = guideWindow(now);
const extent = guideExtent(now, startHour, endHour);
const t0 = extent.timelineStart;
const p = (channel: string, startMin: number, stopMin: number, title = `${channel}@${startMin}`): GuideProgram => ({
  channel_id: channel,
  start: t0 + startMin * 60,
  stop: t0 + stopMin * 60,
  title,
});

describe("grid geometry", () => {
  it.each([
    [p("c", -30, 30), { left: 0, width: 130 }],
    [p("c", 60 * 9, 60 * 11), { left: 2340, width: 130 }],
    [p("c", 60 * 10, 60 * 11), null],
    [p("c", -60, -30), null],
  ])("places %o", (program, placement) =>
    expect(programPlacement(program, t0, extent.pixelsPerSecond, extent.totalWidth)).toEqual(placement),
  );

  it("drops the later of two overlapping entries", () => {
    const groups = programsByChannel([p("c", 30, 90, "b"), p("c", 0, 60, "a"), p("c", 60, 120, "c")]);
    expect(groups.get("c")!.map((x) => x.title)).toEqual(["a", "c"]);
  });

  it("renders about a screen of rows plus the overscan", () => {
    expect(virtualRows(1000, null)).toMatchObject({ first: 0, last: 20, bottomSpacer: 980 * 40 });
    const rows = virtualRows(1000, { top: 4000, height: 400 });
    expect(rows).toEqual({ first: 95, last: 115, topSpacer: 95 * 40, bottomSpacer: 885 * 40 });
  });
});

describe("GuideGrid", () => {
  const channels: GuideChannel[] = [
    { id: "stream_1", number: "1", name: "One", epg_channel_id: "one" },
    { id: "stream_2", number: "2", name: "Two", epg_channel_id: "two" },
  ];
  function renderGrid(overrides: Partial<GuideGridProps> = {}) {
    const props: GuideGridProps = {
      playlistId: "p1",
      categoryId: "10",
      channels,
      programs: [p("one", 0, 30, "Now on one"), p("one", 30, 60, "Later on one"), p("two", 90, 120, "Later on two")],
      currentTime: now,
      focusedIndex: 0,
      favoriteIds: new Set(["2"]),
      reliability: new Map(),
      selection: null,
      onSelectionChange: vi.fn(),
      onChannelFocusChange: vi.fn(),
      onChannelMenu: vi.fn(),
      onCurrentProgramActivate: vi.fn(),
      ...overrides,
    };
    render(<GuideGrid {...props} />);
    return props;
  }

  it("selects the running programme, activates on a current cell and offers the menu on a later one", () => {
    const props = renderGrid();
    expect(props.onSelectionChange).toHaveBeenCalledWith({ channelId: "stream_1", programKey: `stream_1:${t0}:${t0 + 1800}`, kind: "program" });
    fireEvent.click(screen.getByRole("button", { name: /^Now on one, One/ }));
    expect(props.onCurrentProgramActivate).toHaveBeenCalledWith(channels[0]);
    fireEvent.contextMenu(screen.getByRole("button", { name: /^Later on one, One/ }), { clientX: 5, clientY: 6 });
    expect(props.onChannelMenu).toHaveBeenCalledWith(0, { type: "point", x: 5, y: 6 }, `stream_1:${t0 + 1800}:${t0 + 3600}`);
  });

  it("scrolls an overflowing title while its cell is selected or focused, and the focused row's channel name", () => {
    vi.spyOn(HTMLElement.prototype, "scrollWidth", "get").mockReturnValue(250);
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(100);
    try {
      renderGrid({ selection: { channelId: "stream_1", programKey: `stream_1:${t0}:${t0 + 1800}`, kind: "program" } });
      const moving = () => [...document.querySelectorAll<HTMLElement>(".poster-title-marquee")].map((m) => [m.textContent, m.style.getPropertyValue("--title-marquee-distance")]);
      expect(moving()).toEqual([
        ["One", "-150px"],
        ["Now on one", "-150px"],
      ]);
      fireEvent.focus(screen.getByRole("button", { name: /^Later on two, Two/ }));
      expect(moving().map(([text]) => text)).toEqual(["One", "Now on one", "Later on two"]);
    } finally {
      vi.restoreAllMocks();
    }
  });

  it("fills the time before the next programme with a no-guide cell and marks favourites and reliability", () => {
    renderGrid();
    const cell = screen.getByRole("button", { name: "No guide data, Two" });
    expect(parseFloat(cell.style.width)).toBeCloseTo(390, 6);
    const number = screen.getByRole("button", { name: /^Open menu for Two; Last playback: unknown/ });
    expect(number.className).toContain("text-yellow-300");
    expect(number.getAttribute("data-reliability-status")).toBe("unknown");
  });
});

describe("GuideGrid with a remote", () => {
  it("moves the cursor with the arrows after 250 ms, lets ArrowLeft on the running programme through and gates repeats", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    const channels: GuideChannel[] = [{ id: "stream_1", number: "1", name: "One", epg_channel_id: "one" }];
    const onSelectionChange = vi.fn();
    render(
      <GuideGrid
        mode="dpad"
        playlistId="p1"
        categoryId="10"
        channels={channels}
        programs={[p("one", 0, 30, "Now"), p("one", 30, 60, "Next"), p("one", 60, 90, "Later")]}
        currentTime={now}
        focusedIndex={0}
        favoriteIds={new Set()}
        reliability={new Map()}
        selection={{ channelId: "stream_1", programKey: `stream_1:${t0}:${t0 + 1800}`, kind: "program" }}
        onSelectionChange={onSelectionChange}
        onChannelFocusChange={() => {}}
        onChannelMenu={() => {}}
        onCurrentProgramActivate={() => {}}
      />,
    );
    onSelectionChange.mockClear();
    const current = screen.getByRole("button", { name: /^Now, One/ });
    const left = new KeyboardEvent("keydown", { key: "ArrowLeft", bubbles: true, cancelable: true });
    current.dispatchEvent(left);
    expect(left.defaultPrevented).toBe(false);
    vi.advanceTimersByTime(100);
    fireEvent.keyDown(current, { key: "ArrowRight" });
    expect(screen.getByTestId("epg-scroll-container").getAttribute("data-program-cursor-visible")).toBe("false");
    vi.advanceTimersByTime(50);
    fireEvent.keyDown(current, { key: "ArrowRight" });
    vi.advanceTimersByTime(250);
    expect(onSelectionChange).toHaveBeenCalledTimes(1);
    expect(onSelectionChange).toHaveBeenCalledWith({ channelId: "stream_1", programKey: `stream_1:${t0 + 1800}:${t0 + 3600}`, kind: "program" });
  });
});
