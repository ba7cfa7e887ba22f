import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { elementByFocusKey } from "../ui/focusKeys.ts";
import { setSpatialFocus, useSpatialFocusable } from "../ui/spatialNavigation.ts";
import { useSelectPress, type PointAnchor } from "../ui/useSelectPress.ts";
import { joinClassNames, MarqueeText } from "../ui/index.ts";
import { ChannelLogo } from "../media/ChannelLogo.tsx";
import { resolveChannelLogo } from "../media/channelLogos.ts";
import {
  CHANNEL_COLUMN_WIDTH,
  ROW_HEIGHT,
  acceptKeyRepeat,
  guideArrowTarget,
  type ArrowDirection,
  SLOT_WIDTH,
  TIME_HEADER_HEIGHT,
  channelFocusKey,
  guideDateLabel,
  guideExtent,
  guideWindow,
  hourLabel,
  noGuideKey,
  noGuideSelection,
  nowOffset,
  programAt,
  programFocusKey,
  programKey,
  programSelection,
  resolveGuideSelection,
  sortPrograms,
  timeSlots,
  type GuideChannel,
  type GuideProgram,
  type GuideSelection,
} from "../media/guideModel.ts";
import { programTimeRange } from "../media/liveText.ts";
import { reliabilitySummary } from "../media/ReliabilityBadge.tsx";
import { reliabilityKey, type ReliabilityReadRecord, type ReliabilityStatus } from "../media/reliabilityRecords.ts";

// The lower half of the live page: a sticky time header and channel column over one strip of
// programme cells per channel, placed on the guide's time axis. Only the rows in view exist.

const OVERSCAN = 5;
const DELAYED_SELECT_MS = 250;
const ARROWS: Record<string, ArrowDirection> = { ArrowUp: "up", ArrowDown: "down", ArrowLeft: "left", ArrowRight: "right" };

const afterTwoFrames = (work: () => void) => requestAnimationFrame(() => requestAnimationFrame(work));
const ROWS_BEFORE_MEASURE = 20;

const RELIABILITY_BUTTON: Record<ReliabilityStatus, string> = {
  unknown: "bg-zinc-700/60",
  good: "bg-emerald-800/80",
  degraded: "bg-amber-800/80",
  failed: "bg-red-800/80",
  external: "bg-zinc-700/60",
};

/** The guide grouped by channel, each sorted by start, with overlapping entries dropped. */
export function programsByChannel(programs: GuideProgram[]): Map<string, GuideProgram[]> {
  const groups = new Map<string, GuideProgram[]>();
  for (const program of programs) {
    const list = groups.get(program.channel_id);
    if (list) list.push(program);
    else groups.set(program.channel_id, [program]);
  }
  for (const [id, list] of groups) {
    const kept: GuideProgram[] = [];
    for (const program of sortPrograms(list)) {
      const last = kept.at(-1);
      if (!last || program.start >= last.stop) kept.push(program);
    }
    groups.set(id, kept);
  }
  return groups;
}

export const rowPrograms = (groups: Map<string, GuideProgram[]>, channel: GuideChannel): GuideProgram[] =>
  groups.get(channel.epg_channel_id || channel.id) ?? groups.get(channel.id) ?? [];

/** Left edge and width of a programme on the strip, clipped to it; null when nothing is left. */
export function programPlacement(program: GuideProgram, timelineStart: number, pixelsPerSecond: number, totalWidth: number) {
  const left = Math.max(0, (program.start - timelineStart) * pixelsPerSecond);
  const right = Math.min(totalWidth, (program.stop - timelineStart) * pixelsPerSecond);
  return right - left > 0 ? { left, width: right - left } : null;
}

/** The virtual window of rows for a scroll offset and height (unmeasured: the first 20). */
export function virtualRows(count: number, measure: { top: number; height: number } | null) {
  if (!measure) {
    const last = Math.min(count, ROWS_BEFORE_MEASURE);
    return { first: 0, last, topSpacer: 0, bottomSpacer: (count - last) * ROW_HEIGHT };
  }
  const first = Math.max(0, Math.floor(measure.top / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(count, Math.ceil((measure.top + measure.height) / ROW_HEIGHT) + OVERSCAN);
  return { first, last, topSpacer: first * ROW_HEIGHT, bottomSpacer: Math.max(0, count - last) * ROW_HEIGHT };
}

export interface GuideGridProps {
  playlistId: string;
  categoryId: string | null;
  channels: GuideChannel[];
  programs: GuideProgram[];
  currentTime: Date;
  focusedIndex: number;
  playingChannelId?: string | null;
  favoriteIds: Set<string>;
  reliability: Map<string, ReliabilityReadRecord>;
  selection: GuideSelection | null;
  onSelectionChange(selection: GuideSelection | null): void;
  onChannelFocusChange(channelId: string): void;
  onChannelMenu(index: number, anchor?: PointAnchor, programKey?: string): void;
  onCurrentProgramActivate(channel: GuideChannel): void;
  mode?: "mouse" | "dpad";
}

type ProgramArrow = (channelId: string, programKey: string, direction: ArrowDirection) => boolean;

interface RowProps {
  channel: GuideChannel;
  index: number;
  focused: boolean;
  playing: boolean;
  favorite: boolean;
  reliability?: ReliabilityReadRecord | null;
  programs: GuideProgram[];
  now: number;
  totalWidth: number;
  timelineStart: number;
  pixelsPerSecond: number;
  showProgramCursor: boolean;
  selectedProgramKey: string | null;
  onChannelFocusChange(channelId: string): void;
  onChannelMenu(index: number, anchor?: PointAnchor, programKey?: string): void;
  onProgramSelect(selection: GuideSelection): void;
  onCurrentProgramActivate(channel: GuideChannel): void;
  onProgramArrow?: ProgramArrow;
  dpad: boolean;
}

const pointAt = (event: MouseEvent): PointAnchor => ({ type: "point", x: event.clientX, y: event.clientY });

function ProgramCell({
  program,
  channel,
  index,
  placement,
  now,
  selected,
  showCursor,
  onSelect,
  onMenu,
  onArrow,
}: {
  program: GuideProgram;
  channel: GuideChannel;
  index: number;
  placement: { left: number; width: number };
  now: number;
  selected: boolean;
  showCursor: boolean;
  onSelect(program: GuideProgram, current: boolean): void;
  onMenu(index: number, anchor?: PointAnchor, programKey?: string): void;
  onArrow?: ProgramArrow;
}) {
  const key = programKey(channel.id, program);
  const current = program.start <= now && now < program.stop;
  const past = program.stop <= now;
  const press = useSelectPress({
    focusKey: programFocusKey(channel.id, key),
    onSelect: () => onSelect(program, current),
    onLongSelect: current ? undefined : (anchor) => onMenu(index, anchor ?? { type: "point", x: 0, y: 0 }, key),
    longPressMs: 600,
  });
  const label = `${program.title}, ${channel.name}, ${programTimeRange(program)}`;
  const [focused, setFocused] = useState(false);
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      aria-selected={selected}
      data-program-key={key}
      data-channel-id={channel.id}
      data-current={current ? "true" : "false"}
      data-focus-key={programFocusKey(channel.id, key)}
      className={joinClassNames(
        "focusable absolute top-0 h-full min-w-2 overflow-hidden border-r border-[#1a2040] px-2 text-left text-xs",
        past && (selected ? "bg-[#0d1224]/45 text-white" : "bg-[#0d1224]/45 text-zinc-400"),
        current && "bg-[#16213a] text-blue-100",
        !past && !current && "bg-[#0d1224]/65 text-zinc-200",
        showCursor && selected && "ring-2 ring-inset ring-white",
      )}
      style={{ left: placement.left, width: placement.width }}
      onPointerDown={(e) => {
        e.stopPropagation();
        press.onPointerDown(e);
      }}
      onPointerUp={(e) => {
        e.stopPropagation();
        press.onPointerUp();
      }}
      onPointerLeave={press.onPointerLeave}
      onPointerCancel={press.onPointerCancel}
      onClick={(e) => {
        e.stopPropagation();
        press.onClick(e);
      }}
      onKeyDown={(e) => {
        const direction = ARROWS[e.key];
        if (direction && onArrow) {
          if (!onArrow(channel.id, key, direction)) {
            e.preventDefault();
            e.stopPropagation();
          }
          return;
        }
        press.onKeyDown(e);
      }}
      onKeyUp={press.onKeyUp}
      onFocus={() => setFocused(true)}
      onBlur={() => {
        setFocused(false);
        press.onBlur();
      }}
      onContextMenu={(e) => {
        e.stopPropagation();
        if (current) return;
        e.preventDefault();
        onMenu(index, pointAt(e), key);
      }}
    >
      <MarqueeText text={program.title} active={selected || focused} className="leading-10" />
    </button>
  );
}

const GuideRowView = memo(function GuideRowView(props: RowProps) {
  const { channel, index, programs, now, totalWidth, timelineStart, pixelsPerSecond } = props;
  const press = useSelectPress({
    focusKey: channelFocusKey(channel.id),
    onSelect: () => {
      props.onChannelFocusChange(channel.id);
      props.onCurrentProgramActivate(channel);
    },
    onLongSelect: (anchor) => props.onChannelMenu(index, anchor),
    longPressMs: 600,
  });
  // With a remote the row is a spatial focus target; focusing it focuses the channel.
  const { ref: rowRef } = useSpatialFocusable<object, HTMLDivElement>({
    focusable: props.dpad,
    focusKey: channelFocusKey(channel.id),
    onFocus: () => props.onChannelFocusChange(channel.id),
  });
  const summary = reliabilitySummary(props.reliability);
  const status = props.reliability?.status ?? "unknown";
  const running = programAt(programs, now);
  const nextStart = programs.find((p) => p.start > now)?.start;
  const noGuideWidth = nextStart !== undefined ? Math.max(0, Math.min(totalWidth, (nextStart - timelineStart) * pixelsPerSecond)) : totalWidth;
  const noGuide = noGuideKey(channel.id);
  const selectProgram = (program: GuideProgram, current: boolean) => {
    props.onProgramSelect(programSelection(channel.id, program));
    if (current) props.onCurrentProgramActivate(channel);
  };
  const logo = resolveChannelLogo(channel.name, channel.streamIcon);
  return (
    <div
      ref={rowRef}
      data-focus-key={channelFocusKey(channel.id)}
      aria-current={props.playing ? "true" : undefined}
      className={joinClassNames(
        "relative flex",
        props.playing && "ring-1 ring-inset ring-blue-500/30",
        props.dpad && props.focused && props.showProgramCursor && "ring-2 ring-inset ring-blue-400",
      )}
      style={{ height: ROW_HEIGHT, width: CHANNEL_COLUMN_WIDTH + totalWidth }}
      onContextMenu={(e) => {
        if (props.dpad) return;
        e.preventDefault();
        props.onChannelMenu(index, pointAt(e));
      }}
    >
      <div className="sticky left-0 z-10 flex shrink-0 items-center gap-2 bg-[#0d1224] px-2" style={{ width: CHANNEL_COLUMN_WIDTH }}>
        <button
          type="button"
          tabIndex={-1}
          aria-label={`Open menu for ${channel.name}; ${summary}`}
          title={summary}
          data-reliability-status={status}
          className={joinClassNames(
            "min-w-8 rounded px-1 text-xs font-semibold",
            RELIABILITY_BUTTON[status],
            props.favorite ? "text-yellow-300" : "text-zinc-200",
          )}
          onClick={() => props.onChannelMenu(index)}
          onContextMenu={(e) => {
            e.preventDefault();
            e.stopPropagation();
            props.onChannelMenu(index, props.dpad ? undefined : pointAt(e));
          }}
        >
          {channel.number}
        </button>
        <ChannelLogo name={channel.name} src={logo} className="h-5 w-5 shrink-0 text-[8px] text-zinc-400" />
        <button
          type="button"
          className={joinClassNames("focusable min-w-0 flex-1 text-left text-sm", props.focused ? "text-blue-400" : "text-zinc-200")}
          onClick={press.onClick}
          onPointerDown={press.onPointerDown}
          onPointerUp={press.onPointerUp}
          onPointerLeave={press.onPointerLeave}
          onPointerCancel={press.onPointerCancel}
          onKeyDown={press.onKeyDown}
          onKeyUp={press.onKeyUp}
          onBlur={press.onBlur}
        >
          <MarqueeText text={channel.name} active={props.focused} />
        </button>
      </div>
      <div className="relative shrink-0" style={{ width: totalWidth }}>
        {programs.map((program) => {
          const placement = programPlacement(program, timelineStart, pixelsPerSecond, totalWidth);
          if (!placement) return null;
          const key = programKey(channel.id, program);
          return (
            <ProgramCell
              key={key}
              program={program}
              channel={channel}
              index={index}
              placement={placement}
              now={now}
              selected={props.selectedProgramKey === key}
              showCursor={props.showProgramCursor}
              onSelect={selectProgram}
              onMenu={props.onChannelMenu}
              onArrow={props.onProgramArrow}
            />
          );
        })}
        {!running && noGuideWidth > 0 ? (
          <button
            type="button"
            aria-label={`No guide data, ${channel.name}`}
            data-program-key={noGuide}
            data-focus-key={programFocusKey(channel.id, noGuide)}
            className={joinClassNames(
              "focusable absolute left-0 top-0 h-full px-2 text-left text-xs text-zinc-500",
              props.showProgramCursor && props.selectedProgramKey === noGuide && "ring-2 ring-inset ring-white",
            )}
            style={{ width: noGuideWidth }}
            onKeyDown={(e) => {
              const direction = ARROWS[e.key];
              if (!direction || !props.onProgramArrow) return;
              if (!props.onProgramArrow(channel.id, noGuide, direction)) {
                e.preventDefault();
                e.stopPropagation();
              }
            }}
            onClick={(e) => {
              e.stopPropagation();
              props.onProgramSelect(noGuideSelection(channel.id));
              props.onCurrentProgramActivate(channel);
            }}
          >
            No guide data
          </button>
        ) : null}
      </div>
    </div>
  );
});

export function GuideGrid(props: GuideGridProps) {
  const { channels, currentTime, selection, onSelectionChange, focusedIndex } = props;
  const scrollRef = useRef<HTMLDivElement>(null);
  const [measure, setMeasure] = useState<{ top: number; height: number } | null>(null);
  const { startHour, endHour } = guideWindow(currentTime);
  const extent = useMemo(() => guideExtent(currentTime, startHour, endHour), [currentTime, startHour, endHour]);
  const now = Math.floor(currentTime.getTime() / 1000);
  const groups = useMemo(() => programsByChannel(props.programs), [props.programs]);
  const rows = useMemo(() => channels.map((c) => ({ channelId: c.id, programs: rowPrograms(groups, c) })), [channels, groups]);
  const dpad = props.mode === "dpad";

  // Arrow keys select after 250 ms with the cursor hidden, so a held key does not flicker it.
  const [cursorVisible, setCursorVisible] = useState(true);
  const pendingSelect = useRef<ReturnType<typeof setTimeout> | null>(null);
  const lastArrow = useRef<number | null>(null);
  useEffect(() => () => void (pendingSelect.current && clearTimeout(pendingSelect.current)), []);
  const delaySelect = (next: GuideSelection) => {
    if (pendingSelect.current) clearTimeout(pendingSelect.current);
    setCursorVisible(false);
    pendingSelect.current = setTimeout(() => {
      pendingSelect.current = null;
      onSelectionChange(next);
      setCursorVisible(true);
    }, DELAYED_SELECT_MS);
  };
  const onProgramArrow = (channelId: string, key: string, direction: ArrowDirection): boolean => {
    const time = performance.now();
    if (!acceptKeyRepeat(lastArrow.current, time)) return false;
    lastArrow.current = time;
    const windowEnd = extent.timelineStart + extent.totalWidth / extent.pixelsPerSecond;
    const target = guideArrowTarget(rows, channelId, key, direction, now, extent.timelineStart, windowEnd);
    if (target === "leave") return true;
    if (target === "stay") return false;
    const { selection: next } = target;
    delaySelect(next);
    props.onChannelFocusChange(next.channelId);
    afterTwoFrames(() => {
      const cell = elementByFocusKey(programFocusKey(next.channelId, next.programKey));
      const scroller = scrollRef.current;
      if (cell && scroller) {
        const left = cell.offsetLeft + CHANNEL_COLUMN_WIDTH;
        const visible = scroller.clientWidth - CHANNEL_COLUMN_WIDTH;
        if (cell.offsetWidth >= visible || left < scroller.scrollLeft + CHANNEL_COLUMN_WIDTH)
          scroller.scrollLeft = left - CHANNEL_COLUMN_WIDTH;
        else if (left + cell.offsetWidth > scroller.scrollLeft + scroller.clientWidth)
          scroller.scrollLeft = left + cell.offsetWidth - scroller.clientWidth;
      }
      cell?.focus({ preventScroll: true });
    });
    return false;
  };

  const arrowRef = useRef(onProgramArrow);
  arrowRef.current = onProgramArrow;
  const stableArrow = useCallback<ProgramArrow>((...args) => arrowRef.current(...args), []);

  // In remote mode the focus follows the selection.
  useEffect(() => {
    if (!dpad || !selection) return;
    const key = programFocusKey(selection.channelId, selection.programKey);
    afterTwoFrames(() => {
      setSpatialFocus(key);
      elementByFocusKey(key)?.focus({ preventScroll: true });
    });
  }, [dpad, selection]);

  // The selection follows the clock, the rows, the category and the focused row.
  const previousNow = useRef<number | null>(null);
  const previousContext = useRef<{ scope: string; focused: string | null }>({ scope: "", focused: null });
  useEffect(() => {
    if (pendingSelect.current) return;
    const scope = `${props.playlistId}\n${props.categoryId ?? ""}`;
    const focused = channels[focusedIndex]?.id ?? null;
    const context = previousContext.current;
    let start = selection;
    if (context.scope !== scope) {
      previousNow.current = null;
      start = focused ? { channelId: focused, programKey: "", kind: "program" } : null;
    } else if (focused && context.focused !== focused && selection?.channelId !== focused) {
      start = { channelId: focused, programKey: "", kind: "program" };
    }
    previousContext.current = { scope, focused };
    const next = resolveGuideSelection(start, rows, now, previousNow.current);
    previousNow.current = now;
    const same =
      next === selection ||
      (next && selection && next.channelId === selection.channelId && next.programKey === selection.programKey && next.kind === selection.kind);
    if (!same) onSelectionChange(next);
    // The selection is read, not followed: a change of it alone needs no new resolution.
  }, [now, rows, props.playlistId, props.categoryId, focusedIndex]);

  // Virtual rows: measured on the next frame after a scroll, at once when the count changes.
  const record = useCallback(() => {
    const el = scrollRef.current;
    if (el) setMeasure({ top: el.scrollTop, height: el.clientHeight });
  }, []);
  useLayoutEffect(() => {
    if (scrollRef.current && scrollRef.current.clientHeight > 0) record();
  }, [channels.length, record]);
  const onScroll = useCallback(() => {
    requestAnimationFrame(record);
  }, [record]);

  // The focused row stays in view; a new window start returns the strip to its beginning.
  useEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    const top = ROW_HEIGHT + focusedIndex * ROW_HEIGHT;
    if (top < el.scrollTop + ROW_HEIGHT) el.scrollTop = Math.max(0, top - ROW_HEIGHT);
    else if (top + ROW_HEIGHT > el.scrollTop + el.clientHeight)
      el.scrollTop = Math.min(el.scrollHeight - el.clientHeight, top + ROW_HEIGHT - el.clientHeight);
  }, [focusedIndex]);
  useEffect(() => {
    if (scrollRef.current) scrollRef.current.scrollLeft = 0;
  }, [startHour]);

  const window_ = virtualRows(channels.length, measure);
  const slots = timeSlots(currentTime);
  const dateLabel = guideDateLabel(currentTime).split(", ").slice(0, 2).join(", ");
  const select = useCallback((next: GuideSelection) => onSelectionChange(next), [onSelectionChange]);
  const focusedId = channels[focusedIndex]?.id;

  return (
    <div
      ref={scrollRef}
      data-testid="epg-scroll-container"
      data-program-cursor-visible={cursorVisible ? "true" : "false"}
      className="relative min-h-0 flex-1 overflow-auto"
      onScroll={onScroll}
    >
      <div data-testid="epg-grid-content" className="relative" style={{ width: extent.contentWidth }}>
        <div className="sticky top-0 z-20 flex bg-[#0d1224]" style={{ height: TIME_HEADER_HEIGHT }}>
          <div
            className="sticky left-0 z-30 flex shrink-0 items-center bg-[#0d1224] px-2 text-xs text-blue-400"
            style={{ width: CHANNEL_COLUMN_WIDTH }}
          >
            {dateLabel}
          </div>
          <div className="relative" style={{ width: extent.totalWidth }}>
            {slots.map((slot, i) => (
              <span
                key={slot}
                className={joinClassNames(
                  "absolute top-0 flex h-full items-center px-2 text-xs",
                  i % 2 === 0 ? "border-l border-[#1a2040] text-zinc-400" : "text-zinc-600",
                )}
                style={{ left: i * SLOT_WIDTH, width: SLOT_WIDTH }}
              >
                {hourLabel(slot)}
              </span>
            ))}
          </div>
        </div>
        <div style={{ height: window_.topSpacer }} />
        {channels.slice(window_.first, window_.last).map((channel, offset) => {
          const index = window_.first + offset;
          const rowSelection = selection?.channelId === channel.id ? selection.programKey : null;
          return (
            <GuideRowView
              key={channel.id}
              channel={channel}
              index={index}
              focused={channel.id === focusedId}
              playing={channel.id === props.playingChannelId}
              favorite={props.favoriteIds.has(channel.id.replace(/^stream_/, ""))}
              reliability={props.playlistId ? props.reliability.get(reliabilityKey({ playlistId: props.playlistId, type: "live", itemId: channel.id })) : undefined}
              programs={rows[index]!.programs}
              now={now}
              totalWidth={extent.totalWidth}
              timelineStart={extent.timelineStart}
              pixelsPerSecond={extent.pixelsPerSecond}
              showProgramCursor={cursorVisible}
              selectedProgramKey={rowSelection}
              onChannelFocusChange={props.onChannelFocusChange}
              onChannelMenu={props.onChannelMenu}
              onProgramSelect={select}
              onCurrentProgramActivate={props.onCurrentProgramActivate}
              onProgramArrow={dpad ? stableArrow : undefined}
              dpad={dpad}
            />
          );
        })}
        <div style={{ height: window_.bottomSpacer }} />
        <div
          data-testid="epg-now-indicator"
          className="pointer-events-none absolute bottom-0 z-10 w-0.5 bg-blue-500"
          style={{ left: nowOffset(currentTime, startHour), top: ROW_HEIGHT }}
        >
          <span className="absolute -left-1 -top-1 h-2.5 w-2.5 rounded-full bg-blue-500" />
        </div>
      </div>
    </div>
  );
}
