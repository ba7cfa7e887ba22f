import type { ReactNode } from "react";
import { Icon } from "../ui/index.ts";
import { text } from "../sources/recordFields.ts";
import { sortLabel, type LibraryItem, type SortMode } from "./libraryRules.ts";
import type { TopFocus } from "./useLibraryKeys.ts";

/** The focused item's information, else the row's count, source and order. */
function LibraryHeading({
  focused,
  counterTotal,
  texts,
  sourceName,
  appliedSort,
}: {
  focused: LibraryItem | undefined;
  counterTotal: number;
  texts: { one: string; many: string; choose: string };
  sourceName: string | undefined;
  appliedSort: SortMode;
}) {
  if (focused) {
    return (
      <div>
        <h1 className="text-3xl font-semibold">{focused.title}</h1>
        <p className="text-zinc-300">{[text(focused.rating), [focused.year, focused.duration, text(focused.genre)].filter(Boolean).join(" • ")].filter(Boolean).join(" · ")}</p>
        {text(focused.cast) && <p className="text-sm text-zinc-400">{text(focused.cast)}</p>}
        {text(focused.director) && <p className="text-sm text-zinc-400">{text(focused.director)}</p>}
        {text(focused.plot) && <p className="line-clamp-3 max-w-2xl text-sm text-zinc-300">{text(focused.plot)}</p>}
      </div>
    );
  }
  return (
    <div>
      <p>{[`${counterTotal} ${counterTotal === 1 ? texts.one : texts.many}`, sourceName, `Sorted by ${sortLabel(appliedSort)}`].filter(Boolean).join(" • ")}</p>
      <p className="text-zinc-400">{texts.choose}</p>
    </div>
  );
}

/** The top of the grid: the heading, and the search and settings buttons with the sort menu. */
export function LibraryHeader({
  topFocus,
  onSearch,
  onSettings,
  sortMenu,
  ...heading
}: Parameters<typeof LibraryHeading>[0] & {
  topFocus: TopFocus;
  onSearch: () => void;
  onSettings: () => void;
  sortMenu: ReactNode;
}) {
  return (
    <div className="flex justify-between gap-4">
      <LibraryHeading {...heading} />
      <div className="relative flex gap-2 self-start">
        <button type="button" aria-label="Search" data-focused={topFocus === "search"} className="focusable rounded-lg bg-white/10 p-2" onClick={onSearch}>
          <Icon name="search" aria-hidden />
        </button>
        <button type="button" aria-label="Settings menu" data-focused={topFocus === "settings"} className="focusable rounded-lg bg-white/10 p-2" onClick={onSettings}>
          <Icon name="sliders" aria-hidden />
        </button>
        {sortMenu}
      </div>
    </div>
  );
}
