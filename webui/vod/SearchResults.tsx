import { memo, useEffect, useRef, useState } from "react";
import { Icon } from "../ui/index.ts";
import { SEARCH_KINDS, groupStartsOpen, type SearchKind, type SearchResultGroup, type SearchSelection } from "./searchRules.ts";

export type Results = Record<SearchKind, SearchResultGroup[]>;

/** How many results a group shows at first, and how many more each time its end comes into view. */
export const RESULTS_WINDOW = 100;

interface ResultsProps {
  results: Results;
  selectedId?: string;
  onChoose: (selection: SearchSelection) => void;
}

/** The found results by kind and source; typing in the field does not render them again. */
export const SearchResults = memo(function SearchResults({ results, selectedId, onChoose }: ResultsProps) {
  return SEARCH_KINDS.filter(({ kind }) => results[kind].length > 0).map(({ kind, title, icon }) => (
    <details key={kind} open className="mb-3">
      <summary className="flex cursor-pointer items-center gap-2 font-semibold">
        <Icon name={icon} className="h-4 w-4" aria-hidden />
        {title}
      </summary>
      {results[kind].map((group) => (
        <ResultGroup key={group.playlistId} group={group} selectedId={selectedId} onChoose={onChoose} />
      ))}
    </details>
  ));
});

/** A folded group renders none of its items; an open one a window that grows as it is scrolled. */
function ResultGroup({ group, selectedId, onChoose }: { group: SearchResultGroup; selectedId?: string; onChoose: ResultsProps["onChoose"] }) {
  const [open, setOpen] = useState(() => groupStartsOpen(group));
  const [shown, setShown] = useState(RESULTS_WINDOW);
  const end = useRef<HTMLDivElement>(null);
  const count = Math.min(shown, group.count);
  useEffect(() => {
    const marker = end.current;
    if (!open || !marker || count >= group.count || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) setShown((n) => n + RESULTS_WINDOW);
    });
    observer.observe(marker);
    return () => observer.disconnect();
  }, [open, count, group.count]);
  return (
    <details open={open} onToggle={(event) => setOpen(event.currentTarget.open)} className="ml-4 mt-2">
      <summary className="cursor-pointer text-zinc-300">{`${group.playlistName} (${group.count})`}</summary>
      {open && (
        <div className="mt-1 flex flex-col gap-1">
          {Array.from({ length: count }, (_, i) => {
            const item = group.itemAt(i);
            const selected = selectedId === item.id;
            return (
              <button
                key={item.id}
                type="button"
                data-search-result={item.id}
                data-search-result-selected={selected ? "true" : "false"}
                className={`focusable rounded px-3 py-2 text-left ${selected ? "bg-blue-600/40" : "bg-white/5"}`}
                onClick={() => onChoose(item.preview)}
              >
                <span className="block">{item.title}</span>
                {item.meta && <span className="block text-xs text-zinc-400">{item.meta}</span>}
              </button>
            );
          })}
          {count < group.count && <div ref={end} aria-hidden className="h-px" />}
        </div>
      )}
    </details>
  );
}
