import type { CatalogueType } from "../sources/providerAdapter.ts";
import { Icon, joinClassNames } from "../ui/index.ts";
import type { PlaylistListWork } from "./playlistListWork.ts";
import { hasGuide, kindHas, SOURCE_KIND_LABELS, type SourceRecord } from "./sourceRecords.ts";

// The playlists page's list: a row a source with its refresh and category controls, then the
// actions on all of them. Each control names its action, source and grid cell in data attributes,
// which the page's activation and remote keys read.

export const CATEGORY_COLUMNS: { type: CatalogueType; action: string; label: string }[] = [
  { type: "live", action: "categories-live", label: "Manage channel categories for" },
  { type: "vod", action: "categories-vod", label: "Manage movie categories for" },
  { type: "series", action: "categories-series", label: "Manage show categories for" },
];

const EXPLAINER = [
  "Edit playlist info",
  "Refresh / update playlist data",
  "Refresh / update EPG guide",
  "Manage channel categories",
  "Manage movie categories",
  "Manage show categories",
];

const controlClass =
  "playlist-focusable focusable inline-flex h-9 w-9 items-center justify-center rounded-md border border-white/10 bg-white/[0.04] text-zinc-200 hover:bg-white/10 disabled:opacity-40";
export const playlistButtonClass =
  "playlist-focusable focusable inline-flex items-center gap-2 rounded-lg border border-white/10 bg-white/[0.06] px-4 py-2 text-sm text-white hover:bg-white/10 disabled:opacity-50";

export interface PlaylistTableProps {
  work: PlaylistListWork;
  switchedOff: ReadonlySet<string>;
  listWarning: string | null;
  activate(target: HTMLElement): void;
}

export function PlaylistTable({ work, switchedOff, listWarning, activate }: PlaylistTableProps) {
  const { sources, refreshing, refreshingAll } = work;
  const anyGuide = sources.some((s) => !switchedOff.has(s.id) && hasGuide(s));
  const row = (source: SourceRecord, index: number) => {
    const off = switchedOff.has(source.id);
    const guide = hasGuide(source);
    const cell = (col: number, action: string, label: string, disabled: boolean, icon: string, spinning = false) => (
      <button
        type="button"
        className={controlClass}
        data-playlist-row={index}
        data-playlist-col={col}
        data-playlist-id={source.id}
        data-playlist-action={action}
        aria-label={label}
        disabled={disabled}
        onClick={(event) => activate(event.currentTarget)}
      >
        <Icon name={icon} size={16} className={spinning ? "animate-spin" : undefined} />
      </button>
    );
    return (
      <tr key={source.id} data-testid="playlist-row" className={joinClassNames("border-t border-white/10", off && "opacity-50")}>
        <td className="py-2">
          <div className="flex items-center gap-3">
            {cell(0, "edit", `Edit ${source.name}`, false, "pencil")}
            <div>
              <div className="font-medium">{source.name}</div>
              <div className="text-xs text-zinc-400">{SOURCE_KIND_LABELS[source.type] ?? source.type}</div>
              {off ? <span className="text-xs text-amber-300">Disabled on this device</span> : null}
            </div>
          </div>
        </td>
        <td>{cell(1, "refresh-data", `Refresh data for ${source.name}`, off || refreshing.data.has(source.id), "refreshCw", refreshing.data.has(source.id))}</td>
        <td>
          {source.type === "xstream"
            ? cell(
                2,
                "refresh-guide",
                guide ? `Refresh guide for ${source.name}` : `No TV guide available for ${source.name}`,
                off || !guide || refreshing.guide.has(source.id),
                "calendar",
                refreshing.guide.has(source.id),
              )
            : "-"}
        </td>
        {CATEGORY_COLUMNS.map((column, i) => (
          <td key={column.action}>{kindHas(source.type, column.type) ? cell(3 + i, column.action, `${column.label} ${source.name}`, off, "tags") : "-"}</td>
        ))}
      </tr>
    );
  };

  return (
    <>
      <section className="mb-4 rounded-xl border border-white/10 bg-white/[0.03] p-4">
        <h2 className="m-0 text-sm font-semibold">Provider library</h2>
        <ul className="m-0 mt-2 flex flex-wrap gap-x-6 gap-y-1 p-0 text-sm text-zinc-400">
          {EXPLAINER.map((entry) => (
            <li key={entry} className="list-none">
              {entry}
            </li>
          ))}
        </ul>
      </section>
      {listWarning ? (
        <div role="status" className="mb-4 rounded-xl border border-amber-500/40 bg-amber-500/10 p-4">
          <h2 className="m-0 text-sm font-semibold text-amber-200">Playlist saved with warning</h2>
          <p className="m-0 mt-1 text-sm text-amber-100">{listWarning}</p>
        </div>
      ) : null}
      <table className="w-full border-collapse text-left text-sm">
        <thead className="text-zinc-400">
          <tr>
            <th />
            <th colSpan={2}>Refresh</th>
            <th colSpan={3}>Manage Categories</th>
          </tr>
          <tr>
            <th>Playlist Name</th>
            <th>Data</th>
            <th>Guide</th>
            <th>Channels</th>
            <th>Movies</th>
            <th>Shows</th>
          </tr>
        </thead>
        <tbody>{sources.map(row)}</tbody>
      </table>
      <div className="mt-4 flex flex-wrap gap-3">
        <button type="button" className={playlistButtonClass} data-playlist-action="add" aria-label="Add playlist" onClick={(e) => activate(e.currentTarget)}>
          <span aria-hidden="true">+</span> Add playlist
        </button>
        <button type="button" className={playlistButtonClass} data-playlist-action="refresh-all" disabled={refreshingAll.data} onClick={(e) => activate(e.currentTarget)}>
          {refreshingAll.data ? "Refreshing all data…" : "Refresh all data"}
        </button>
        <button
          type="button"
          className={playlistButtonClass}
          data-playlist-action="refresh-all-guide"
          disabled={refreshingAll.guide || !anyGuide}
          onClick={(e) => activate(e.currentTarget)}
        >
          {refreshingAll.guide ? "Refreshing all guides…" : "Refresh all guides"}
        </button>
      </div>
    </>
  );
}
