import type { ReactNode } from "react";

export interface ActionMenuItem {
  id: string;
  label: string;
  icon?: ReactNode;
  disabled?: boolean;
  tone?: "default" | "muted" | "danger";
  /** "dim-on-press" shows the item dimmed and runs the action two frames later, once painted. */
  feedback?: "dim-on-press";
}

const hoverByTone = {
  danger: "hover:bg-red-600/20",
  muted: "hover:bg-[#1a2040]",
  default: "hover:bg-blue-600/20",
};
const highlightedByTone = {
  danger: "bg-red-600/30 text-red-100",
  muted: "bg-blue-600/30 text-zinc-300",
  default: "bg-blue-600/30 text-white",
};
const restingByTone = {
  danger: "text-red-300 hover:bg-red-600/20",
  muted: "text-zinc-400 hover:bg-[#1a2040]",
  default: "text-white hover:bg-blue-600/20",
};

export function menuItemClasses(
  item: ActionMenuItem,
  state: { dpad: boolean; highlighted: boolean; pressed: boolean },
): (string | false)[] {
  const tone = item.tone ?? "default";
  return [
    "w-full px-4 py-3 text-left text-sm flex items-center gap-2 transition-colors",
    state.dpad ? "focusable" : hoverByTone[tone],
    state.dpad && state.highlighted ? highlightedByTone[tone] : restingByTone[tone],
    Boolean(item.disabled) && "cursor-not-allowed opacity-50",
    state.pressed && "cursor-not-allowed text-zinc-500 opacity-60 hover:bg-transparent",
  ];
}
