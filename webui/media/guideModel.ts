// The programme guide's geometry, time arithmetic, cell addressing and the rule that keeps the
// selected programme in step with the clock. Hours are local time and run past 24 near midnight.
import type { LiveStream } from "./liveCatalogue.ts";

export const MAIN_SIDEBAR_WIDTH = 400;
export const CATEGORY_SIDEBAR_WIDTH = 260;
export const NOW_PLAYING_HEIGHT = 240;
export const PIXELS_PER_HOUR = 260;
export const SLOT_WIDTH = PIXELS_PER_HOUR / 2;
export const CHANNEL_COLUMN_WIDTH = 200;
export const ROW_HEIGHT = 40;
export const TIME_HEADER_HEIGHT = 32;
export const DEFAULT_START_HOUR = 13;
export const DEFAULT_END_HOUR = 22;
export const WINDOW_HOURS = 9;
export const SLOT_STEP = 0.5;
export const OTHER_PAGE_SIDEBAR_WIDTHS = { narrow: 52, wide: 180 } as const;
export const KEY_REPEAT_MS = 75;

export const SIDE_NAV_ITEMS = [
  { id: "search", label: "Search", icon: "search" },
  { id: "tv", label: "TV", icon: "tv" },
  { id: "movies", label: "Movies", icon: "film" },
  { id: "shows", label: "Shows", icon: "tv" },
  { id: "playlists", label: "Playlists", icon: "list" },
  { id: "devices", label: "Devices", icon: "monitor" },
  { id: "about", label: "About", icon: "info" },
] as const;

export interface GuideChannel {
  id: string;
  number: string;
  name: string;
  logo?: string;
  streamIcon?: string;
  url?: string;
  epg_channel_id?: string;
}

export interface GuideProgram {
  channel_id: string;
  start: number;
  stop: number;
  title: string;
  description?: string;
}

export interface GuideSelection {
  channelId: string;
  programKey: string;
  kind: "program" | "no-guide";
}

export interface GuideRow {
  channelId: string;
  programs: GuideProgram[];
}

const hoursOf = (date: Date) => date.getHours() + date.getMinutes() / 60;

export function guideWindow(date: Date): { startHour: number; endHour: number } {
  const startHour = Math.floor(hoursOf(date) / SLOT_STEP) * SLOT_STEP;
  return { startHour, endHour: startHour + WINDOW_HOURS };
}

export function timeSlots(date?: Date): number[] {
  const { startHour, endHour } = date ? guideWindow(date) : { startHour: DEFAULT_START_HOUR, endHour: DEFAULT_END_HOUR };
  const slots: number[] = [];
  for (let h = startHour; h <= endHour + 1e-9; h += SLOT_STEP) slots.push(h);
  return slots;
}

export function nowOffset(date: Date, startHour: number): number {
  return CHANNEL_COLUMN_WIDTH + (hoursOf(date) - startHour) * PIXELS_PER_HOUR;
}

/** The grid's extent for a window: its total time width and the Unix second at its left edge. */
export function guideExtent(date: Date, startHour: number, endHour: number) {
  const totalWidth = (endHour - startHour + SLOT_STEP) * PIXELS_PER_HOUR;
  const dayStart = new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
  return {
    totalWidth,
    contentWidth: CHANNEL_COLUMN_WIDTH + totalWidth,
    timelineStart: Math.floor(dayStart / 1000 + startHour * 3600),
    pixelsPerSecond: PIXELS_PER_HOUR / 3600,
  };
}

export function hourLabel(hours: number): string {
  const wrapped = ((hours % 24) + 24) % 24;
  let whole = Math.floor(wrapped);
  let minutes = Math.round((wrapped - whole) * 60);
  if (minutes === 60) {
    whole = (whole + 1) % 24;
    minutes = 0;
  }
  const clock = whole % 12 === 0 ? 12 : whole % 12;
  return `${clock}:${String(minutes).padStart(2, "0")} ${whole < 12 ? "AM" : "PM"}`;
}

export function guideDateLabel(date: Date): string {
  const day = date.toLocaleDateString("en-US", { weekday: "short", month: "short", day: "numeric" });
  return `${day}, ${hourLabel(hoursOf(date))}`;
}

/** Sorts the list by name (in place) and numbers it as guide channels. */
export function channelsFromStreams(streams: LiveStream[]): GuideChannel[] {
  streams.sort((a, b) => String(a.name ?? "").localeCompare(String(b.name ?? "")));
  return streams.map((stream, index) => {
    const present = (v: unknown) => v !== undefined && v !== null && v !== "";
    const id = present(stream.stream_id)
      ? `stream_${String(stream.stream_id)}`
      : present(stream.series_id)
        ? String(stream.series_id)
        : String(index);
    const icon = stream.stream_icon ? String(stream.stream_icon) : undefined;
    const channel: GuideChannel = { id, number: String(index + 1), name: String(stream.name ?? "") };
    if (!icon) channel.logo = "TV";
    if (icon) channel.streamIcon = icon;
    if (stream.url) channel.url = String(stream.url);
    if (stream.epg_channel_id) channel.epg_channel_id = String(stream.epg_channel_id);
    return channel;
  });
}

export function cycleId(list: string[], currentId: string | null | undefined, direction: string, wrap = false): string | null | undefined {
  if (list.length === 0) return currentId;
  const index = currentId === null || currentId === undefined ? -1 : list.indexOf(currentId);
  if (index < 0) return list[0];
  const step = direction === "up" ? -1 : 1;
  let next = index + step;
  if (wrap) next = (next + list.length) % list.length;
  else next = Math.min(list.length - 1, Math.max(0, next));
  return list[next];
}

export const programKey = (channelId: string, program: Pick<GuideProgram, "start" | "stop">) =>
  `${channelId}:${program.start}:${program.stop}`;
export const noGuideKey = (channelId: string) => `no-guide:${channelId}`;
export const programFocusKey = (channelId: string, key: string) => `program:${channelId}:${key}`;
export const channelFocusKey = (channelId: string) => `channel:${channelId}`;
export const sidebarFocusKey = (itemId: string) => `sidebar:${itemId}`;

export function acceptKeyRepeat(lastTime: number | null | undefined, now: number): boolean {
  return lastTime === null || lastTime === undefined || now - lastTime >= KEY_REPEAT_MS;
}

export function sortPrograms<T extends GuideProgram>(programs: T[]): T[] {
  return [...programs].sort((a, b) => a.start - b.start || a.stop - b.stop);
}

export function programAt<T extends GuideProgram>(programs: T[], time: number): T | null {
  return sortPrograms(programs).find((p) => p.start <= time && time < p.stop) ?? null;
}

export function nearestProgram<T extends GuideProgram>(
  programs: T[],
  anchorStart: number,
  windowStart: number,
  windowEnd: number,
): T | null {
  const visible = sortPrograms(programs).filter((p) => p.stop > windowStart && p.start < windowEnd);
  const exact = visible.find((p) => p.start === anchorStart);
  if (exact) return exact;
  const limit = Math.max(anchorStart, windowStart);
  let last: T | null = null;
  for (const p of visible) if (p.start <= limit) last = p;
  return last ?? visible[0] ?? null;
}

export const noGuideSelection = (channelId: string): GuideSelection => ({
  channelId,
  programKey: noGuideKey(channelId),
  kind: "no-guide",
});

export const programSelection = (channelId: string, program: GuideProgram): GuideSelection => ({
  channelId,
  programKey: programKey(channelId, program),
  kind: "program",
});

export function resolveGuideSelection(
  selection: GuideSelection | null | undefined,
  rows: GuideRow[],
  now: number,
  previousNow: number | null | undefined,
): GuideSelection | null {
  if (rows.length === 0) return null;
  const row = (selection && rows.find((r) => r.channelId === selection.channelId)) || rows[0]!;
  const current = programAt(row.programs, now);
  const atNow = () => (current ? programSelection(row.channelId, current) : noGuideSelection(row.channelId));
  if (!selection || previousNow === null || previousNow === undefined) return atNow();
  const known = row.programs.some((p) => programKey(row.channelId, p) === selection.programKey);
  if (known) {
    const before = programAt(row.programs, previousNow);
    if (selection.kind === "program" && before && programKey(row.channelId, before) === selection.programKey) return atNow();
    return selection;
  }
  return atNow();
}

export type ArrowDirection = "up" | "down" | "left" | "right";

/**
 * Where an arrow key moves the programme cursor: the selection to take and its row, "stay" when the
 * key is handled but nothing moves, or "leave" when the grid does not handle it (so the focus may
 * leave the grid).
 */
export function guideArrowTarget(
  rows: GuideRow[],
  channelId: string,
  key: string,
  direction: ArrowDirection,
  now: number,
  windowStart: number,
  windowEnd: number,
): { selection: GuideSelection } | "stay" | "leave" {
  const index = rows.findIndex((r) => r.channelId === channelId);
  if (index < 0) return "leave";
  const row = rows[index]!;
  const sorted = sortPrograms(row.programs);
  const running = programAt(sorted, now);
  const onRunning = running ? programKey(channelId, running) === key : key === noGuideKey(channelId);
  if (direction === "left" && onRunning) return "leave";
  if (direction === "up" || direction === "down") {
    const target = rows[Math.min(rows.length - 1, Math.max(0, index + (direction === "up" ? -1 : 1)))]!;
    const anchor = sorted.find((p) => programKey(channelId, p) === key)?.start ?? now;
    const program = nearestProgram(target.programs, anchor, windowStart, windowEnd);
    return { selection: program ? programSelection(target.channelId, program) : noGuideSelection(target.channelId) };
  }
  const at = sorted.findIndex((p) => programKey(channelId, p) === key);
  const next = direction === "right" ? sorted[at < 0 ? 0 : at + 1] : at > 0 ? sorted[at - 1] : undefined;
  if (!next) return direction === "left" ? "leave" : "stay";
  return { selection: programSelection(channelId, next) };
}
