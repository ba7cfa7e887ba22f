import { offeredSortModes, sortLabel, type LibraryItem, type SortMode } from "./libraryRules.ts";

/** The orders the shown items allow, the applied one checked; a press outside closes it. */
export function LibrarySortMenu({
  items,
  applied,
  onChoose,
  onClose,
}: {
  items: LibraryItem[];
  applied: SortMode;
  onChoose: (mode: SortMode) => void;
  onClose: () => void;
}) {
  return (
    <>
      <div className="fixed inset-0 z-10" onPointerDown={onClose} />
      <div role="menu" className="absolute right-0 top-12 z-20 flex w-64 flex-col rounded-lg bg-zinc-900 p-2">
        {offeredSortModes(items).map((id) => (
          <button
            key={id}
            type="button"
            role="menuitemradio"
            aria-checked={id === applied}
            className={`focusable rounded px-3 py-1 text-left ${id === applied ? "bg-blue-600/40" : ""}`}
            onClick={() => onChoose(id)}
          >
            {sortLabel(id)}
          </button>
        ))}
      </div>
    </>
  );
}
