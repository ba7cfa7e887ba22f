import { useState } from "react";
import { MarqueeText } from "../ui/index.ts";
import { text } from "../sources/recordFields.ts";
import { placeholderText, type LibraryItem } from "./libraryRules.ts";
import type { LibraryConfig } from "./libraryTypes.ts";
import { WatchStatusBadge } from "./WatchStatusBadge.tsx";

/** One poster of the row: its art, else big letters; watch state, download and rating on it. */
export function LibraryPoster({
  item,
  config,
  focused,
  marquee,
  status,
  progress,
  badge,
  onSelect,
  onFocus,
  onBlur,
}: {
  item: LibraryItem;
  config: LibraryConfig;
  focused: boolean;
  /** The title may scroll: the poster is focused (with a mouse, holds the page's focus). */
  marquee: boolean;
  status?: "in_progress" | "watched";
  progress?: number;
  badge?: string;
  onSelect: () => void;
  onFocus?: () => void;
  onBlur?: () => void;
}) {
  const [broken, setBroken] = useState(false);
  const name = status ? `${item.title}, ${status === "watched" ? "Watched" : "In progress"}` : item.title;
  return (
    <button
      type="button"
      aria-label={name}
      data-focused={focused}
      onClick={onSelect}
      onFocus={onFocus}
      onBlur={onBlur}
      className={`focusable relative w-[118px] shrink-0 overflow-hidden rounded-lg bg-zinc-900 text-left ${focused ? "ring-2 ring-white" : ""}`}
    >
      <div className="relative h-[176px] w-full">
        {item.poster && !broken ? (
          <img src={item.poster} alt="" loading="lazy" className="h-full w-full object-cover" onError={() => setBroken(true)} />
        ) : (
          <div className="flex h-full flex-col items-center justify-center gap-1 bg-zinc-800 p-2 text-center">
            <span className="text-2xl font-bold">{placeholderText(item.title, config.placeholderNumbers)}</span>
            <span className="line-clamp-2 text-xs">{item.title}</span>
            <span className="text-[10px] tracking-widest text-zinc-400">{config.placeholderLabel}</span>
          </div>
        )}
        <WatchStatusBadge status={status} progressPercent={progress} />
        {badge && <span className="absolute bottom-1 left-1 rounded bg-black/70 px-1 text-[10px]">{badge}</span>}
        {text(item.rating) && <span className="absolute right-1 top-1 rounded bg-black/70 px-1 text-[10px]">{text(item.rating)}</span>}
      </div>
      <MarqueeText text={item.title} active={marquee} className="px-1 py-1 text-xs" />
    </button>
  );
}
