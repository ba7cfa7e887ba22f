import { useEffect, useRef, useState, type UIEvent } from "react";
import { useSpatialFocusable } from "../ui/spatialNavigation.ts";
import { useSelectPress, type PointAnchor } from "../ui/useSelectPress.ts";
import { Icon, joinClassNames } from "../ui/index.ts";
import { sidebarFocusKey } from "./guideModel.ts";

// The sidebar list of the user's playlists, each folding open to its categories; the category
// "downloaded" also lists the playlist's downloads, and choosing an active one cancels it.

export interface AccordionCategory {
  category_id: string;
  category_name: string;
  category_count?: number | null;
}

export interface AccordionDownload {
  id: string;
  title: string;
  state: string;
  bytesDownloaded?: number | null;
  bytesTotal?: number | null;
}

export interface PlaylistAccordionProps {
  playlists: { id: string; name: string }[];
  categoriesByPlaylist: Record<string, AccordionCategory[] | undefined>;
  categoryCountsByPlaylist?: Record<string, Record<string, number> | undefined>;
  selectedPlaylistId: string | null;
  selectedCategoryId: string | null;
  onCategorySelect(playlistId: string, categoryId: string): void;
  onPlaylistSelect?(playlistId: string): void;
  expandedPlaylists?: Set<string>;
  onExpandedChange?(expanded: Set<string>): void;
  onScrollPositionChange?(scrollTop: number): void;
  initialScrollTop?: number;
  autoExpandPlaylists?: boolean;
  loadingPlaylistIds?: Set<string>;
  errorsByPlaylist?: Record<string, string | null | undefined>;
  downloadItemsByPlaylist?: Record<string, AccordionDownload[] | undefined>;
  onDownloadCancel?(id: string): void;
  onArrowLeft?(): void;
  onPlaylistActions?(playlistId: string, anchor?: PointAnchor): void;
  mode?: "mouse" | "dpad";
}

const STATE_WORDS: Record<string, string> = {
  queued: "Queued",
  downloading: "Downloading",
  canceled: "Canceled",
};

export function downloadStateText(download: AccordionDownload): string {
  if (download.state === "ready") return "Downloaded";
  const word = STATE_WORDS[download.state] ?? "Incomplete";
  const { bytesDownloaded: done, bytesTotal: total } = download;
  if (typeof done === "number" && typeof total === "number" && total > 0)
    return `${word} ${Math.min(100, Math.floor((done / total) * 100))}%`;
  return word;
}

export const isActiveDownload = (download: AccordionDownload) => download.state === "queued" || download.state === "downloading";

function shownCount(props: PlaylistAccordionProps, playlistId: string, category: AccordionCategory): number | null {
  if (typeof category.category_count === "number") return category.category_count;
  const counted = props.categoryCountsByPlaylist?.[playlistId]?.[category.category_id];
  return typeof counted === "number" ? counted : null;
}

/** The expanded set: the controlled one when given, else internal, auto-expanding as asked. */
function useExpansion(props: PlaylistAccordionProps) {
  const { playlists, expandedPlaylists, onExpandedChange, selectedPlaylistId, autoExpandPlaylists = true } = props;
  const [internal, setInternal] = useState<Set<string>>(() => new Set(playlists[0] ? [playlists[0].id] : []));
  const expanded = expandedPlaylists ?? internal;
  const change = (next: Set<string>) => {
    if (!expandedPlaylists) setInternal(next);
    onExpandedChange?.(next);
  };
  const seeded = useRef(false);
  const firstId = playlists[0]?.id;
  useEffect(() => {
    if (seeded.current || !firstId || !autoExpandPlaylists) return;
    seeded.current = true;
    if (expanded.size === 0) change(new Set([firstId]));
  }, [firstId]); // once, when the first playlist appears
  useEffect(() => {
    if (!autoExpandPlaylists || !selectedPlaylistId || expanded.has(selectedPlaylistId)) return;
    change(new Set([...expanded, selectedPlaylistId]));
  }, [selectedPlaylistId]);
  const toggle = (id: string) => {
    const next = new Set(expanded);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    change(next);
  };
  return { expanded, toggle };
}

function PlaylistHeader({
  playlist,
  expanded,
  selected,
  count,
  onTap,
  onActions,
}: {
  playlist: { id: string; name: string };
  expanded: boolean;
  selected: boolean;
  count: number;
  onTap(): void;
  onActions?(anchor?: PointAnchor): void;
}) {
  const press = useSelectPress({
    focusKey: sidebarFocusKey(`pl-${playlist.id}`),
    onSelect: onTap,
    onLongSelect: onActions,
    longPressMs: 600,
  });
  return (
    <button
      type="button"
      aria-expanded={expanded}
      data-focus-key={sidebarFocusKey(`pl-${playlist.id}`)}
      className={joinClassNames(
        "focusable flex w-full items-center gap-2 rounded-md px-2 py-2 text-left text-sm",
        selected ? "text-blue-400" : "text-zinc-200",
      )}
      onClick={press.onClick}
      onPointerDown={press.onPointerDown}
      onPointerUp={press.onPointerUp}
      onPointerLeave={press.onPointerLeave}
      onPointerCancel={press.onPointerCancel}
      onContextMenu={press.onContextMenu}
      onKeyDown={press.onKeyDown}
      onKeyUp={press.onKeyUp}
      onBlur={press.onBlur}
    >
      <Icon name={expanded ? "chevronDown" : "chevronRight"} className="h-4 w-4 shrink-0" aria-hidden="true" />
      <span className="min-w-0 flex-1 truncate">{playlist.name}</span>
      <span className="text-xs text-zinc-500">{count}</span>
    </button>
  );
}

export type AccordionRow =
  | { kind: "playlist"; key: string; playlistId: string; name: string; expanded: boolean }
  | { kind: "category"; key: string; playlistId: string; categoryId: string; name: string; count: number | null }
  | { kind: "download"; key: string; playlistId: string; download: AccordionDownload };

/** The remote variant's rows: playlists, the categories of open ones, the downloads under "downloaded". */
export function accordionRows(props: PlaylistAccordionProps, expanded: Set<string>): AccordionRow[] {
  const rows: AccordionRow[] = [];
  for (const playlist of props.playlists) {
    const open = expanded.has(playlist.id);
    rows.push({ kind: "playlist", key: sidebarFocusKey(`pl-${playlist.id}`), playlistId: playlist.id, name: playlist.name, expanded: open });
    if (!open) continue;
    for (const category of props.categoriesByPlaylist[playlist.id] ?? []) {
      rows.push({
        kind: "category",
        key: sidebarFocusKey(`cat-${playlist.id}-${category.category_id}`),
        playlistId: playlist.id,
        categoryId: category.category_id,
        name: category.category_name,
        count: shownCount(props, playlist.id, category),
      });
      if (category.category_id !== "downloaded") continue;
      for (const download of props.downloadItemsByPlaylist?.[playlist.id] ?? [])
        rows.push({ kind: "download", key: sidebarFocusKey(`dl-${playlist.id}-${download.id}`), playlistId: playlist.id, download });
    }
  }
  return rows;
}

function RemoteRow({
  row,
  current,
  selected,
  onCurrent,
  onSelect,
  onLongSelect,
  onArrowLeft,
}: {
  row: AccordionRow;
  current: boolean;
  selected: boolean;
  onCurrent(key: string): void;
  onSelect(): void;
  onLongSelect?: (anchor?: PointAnchor) => void;
  onArrowLeft?: () => void;
}) {
  const press = useSelectPress({ focusKey: row.key, onSelect, onLongSelect, longPressMs: 600 });
  const { ref, focused } = useSpatialFocusable<object, HTMLButtonElement>({
    focusKey: row.key,
    onEnterPress: press.onEnterPress,
    onEnterRelease: press.onEnterRelease,
    onArrowPress: (direction) => {
      if (direction !== "left" || !onArrowLeft) return true;
      onArrowLeft();
      return false;
    },
    onFocus: () => {
      onCurrent(row.key);
      requestAnimationFrame(() => ref.current?.scrollIntoView?.({ block: "nearest" }));
    },
  });
  const label =
    row.kind === "playlist"
      ? row.name
      : row.kind === "category"
        ? row.name
        : `${isActiveDownload(row.download) ? "Cancel download" : "Downloaded item"} ${row.download.title} ${downloadStateText(row.download)}`;
  return (
    <button
      ref={ref}
      type="button"
      data-focus-key={row.key}
      aria-label={row.kind === "download" ? label : undefined}
      aria-expanded={row.kind === "playlist" ? row.expanded : undefined}
      className={joinClassNames(
        "focusable flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm",
        row.kind === "category" && "pl-6",
        row.kind === "download" && "pl-9 text-xs",
        selected ? "text-blue-400" : "text-zinc-300",
        (focused || current) && "bg-white/10",
      )}
      onClick={press.onClick}
      onKeyDown={(e) => {
        if (e.key === "ArrowLeft" && onArrowLeft) {
          e.preventDefault();
          onArrowLeft();
          return;
        }
        press.onKeyDown(e);
      }}
      onKeyUp={press.onKeyUp}
      onFocus={() => onCurrent(row.key)}
    >
      {row.kind === "playlist" ? <Icon name={row.expanded ? "chevronDown" : "chevronRight"} className="h-4 w-4" aria-hidden="true" /> : null}
      <span className="min-w-0 flex-1 truncate">{row.kind === "download" ? row.download.title : label}</span>
      {row.kind === "category" && row.count !== null ? <span className="text-xs text-zinc-500">{row.count}</span> : null}
      {row.kind === "download" ? <span>{downloadStateText(row.download)}</span> : null}
    </button>
  );
}

function RemoteAccordion(props: PlaylistAccordionProps & { expanded: Set<string>; toggle(id: string): void }) {
  const { expanded, toggle, selectedPlaylistId, selectedCategoryId, initialScrollTop = 0 } = props;
  const rows = accordionRows(props, expanded);
  const keys = rows.map((r) => r.key);
  const keysText = keys.join("\n");
  const selectedKey = selectedPlaylistId && selectedCategoryId ? sidebarFocusKey(`cat-${selectedPlaylistId}-${selectedCategoryId}`) : null;
  const [currentKey, setCurrentKey] = useState<string | null>(null);
  useEffect(() => {
    if (selectedKey && keys.includes(selectedKey)) setCurrentKey(selectedKey);
    else setCurrentKey((key) => (key && keys.includes(key) ? key : (keys[0] ?? null)));
  }, [keysText, selectedKey]);
  const listRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (initialScrollTop > 0 && listRef.current) listRef.current.scrollTop = initialScrollTop;
  }, []);
  if (rows.length === 0) return props.playlists.length === 0 ? null : <p className="p-4 text-sm text-zinc-500">No categories</p>;
  return (
    <div
      ref={listRef}
      className="h-full overflow-y-auto p-2"
      onScroll={(e: UIEvent<HTMLDivElement>) => props.onScrollPositionChange?.(e.currentTarget.scrollTop)}
    >
      {rows.map((row) => {
        const selected =
          row.kind === "playlist"
            ? row.playlistId === selectedPlaylistId
            : row.kind === "category"
              ? row.playlistId === selectedPlaylistId && row.categoryId === selectedCategoryId
              : row.playlistId === selectedPlaylistId && selectedCategoryId === "downloaded";
        const onSelect = () => {
          if (row.kind === "playlist") {
            props.onPlaylistSelect?.(row.playlistId);
            toggle(row.playlistId);
          } else if (row.kind === "category") props.onCategorySelect(row.playlistId, row.categoryId);
          else if (isActiveDownload(row.download)) props.onDownloadCancel?.(row.download.id);
          else props.onCategorySelect(row.playlistId, "downloaded");
        };
        return (
          <div key={row.key}>
            <RemoteRow
              row={row}
              current={row.key === currentKey}
              selected={selected}
              onCurrent={setCurrentKey}
              onSelect={onSelect}
              onLongSelect={
                row.kind === "playlist" && props.onPlaylistActions ? (anchor) => props.onPlaylistActions!(row.playlistId, anchor) : undefined
              }
              onArrowLeft={props.onArrowLeft}
            />
            {row.kind === "playlist" && row.expanded && props.loadingPlaylistIds?.has(row.playlistId) ? (
              <p className="px-6 py-1 text-xs text-zinc-400">Loading categories…</p>
            ) : null}
            {row.kind === "playlist" && row.expanded && props.errorsByPlaylist?.[row.playlistId] ? (
              <p className="px-6 py-1 text-xs text-red-400">{props.errorsByPlaylist[row.playlistId]}</p>
            ) : null}
          </div>
        );
      })}
    </div>
  );
}

export function PlaylistAccordion(props: PlaylistAccordionProps) {
  const { playlists, selectedPlaylistId, selectedCategoryId, initialScrollTop = 0 } = props;
  const { expanded, toggle } = useExpansion(props);
  const remote = props.mode === "dpad";
  const listRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (initialScrollTop > 0 && listRef.current) listRef.current.scrollTop = initialScrollTop;
    // Only the first position is restored.
  }, []);

  useEffect(() => {
    if (remote) return;
    const frame = requestAnimationFrame(() => {
      listRef.current?.querySelector<HTMLElement>('[data-selected-category="true"]')?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
    });
    return () => cancelAnimationFrame(frame);
  }, [selectedPlaylistId, selectedCategoryId, expanded.size]);

  if (remote) return <RemoteAccordion {...props} expanded={expanded} toggle={toggle} />;
  if (playlists.length === 0) return <p className="p-4 text-sm text-zinc-500">No playlists</p>;

  return (
    <div
      ref={listRef}
      className="h-full overflow-y-auto p-2"
      onScroll={(e: UIEvent<HTMLDivElement>) => props.onScrollPositionChange?.(e.currentTarget.scrollTop)}
    >
      {playlists.map((playlist) => {
        const isOpen = expanded.has(playlist.id);
        const categories = props.categoriesByPlaylist[playlist.id] ?? [];
        const error = props.errorsByPlaylist?.[playlist.id];
        const downloads = props.downloadItemsByPlaylist?.[playlist.id] ?? [];
        return (
          <div key={playlist.id} className="mb-1">
            <PlaylistHeader
              playlist={playlist}
              expanded={isOpen}
              selected={playlist.id === selectedPlaylistId}
              count={categories.length}
              onTap={() => {
                props.onPlaylistSelect?.(playlist.id);
                toggle(playlist.id);
              }}
              onActions={props.onPlaylistActions ? (anchor) => props.onPlaylistActions!(playlist.id, anchor) : undefined}
            />
            {isOpen ? (
              <div className="ml-4 flex flex-col gap-0.5">
                {props.loadingPlaylistIds?.has(playlist.id) ? (
                  <p className="flex items-center gap-2 px-2 py-1 text-xs text-zinc-400">
                    <Icon name="refreshCw" className="h-3 w-3 animate-spin" aria-hidden="true" />
                    Loading categories…
                  </p>
                ) : null}
                {error ? <p className="px-2 py-1 text-xs text-red-400">{error}</p> : null}
                {categories.map((category) => {
                  const selected = playlist.id === selectedPlaylistId && category.category_id === selectedCategoryId;
                  const count = shownCount(props, playlist.id, category);
                  return (
                    <div key={category.category_id}>
                      <button
                        type="button"
                        data-focus-key={sidebarFocusKey(`cat-${playlist.id}-${category.category_id}`)}
                        data-selected-category={selected ? "true" : undefined}
                        aria-current={selected ? "true" : undefined}
                        className={joinClassNames(
                          "focusable flex w-full items-start gap-2 rounded-md px-2 py-1.5 text-left text-sm",
                          selected ? "bg-blue-600/20 text-blue-400" : "text-zinc-300 hover:bg-white/5",
                        )}
                        onClick={() => props.onCategorySelect(playlist.id, category.category_id)}
                      >
                        <span className="min-w-0 flex-1 break-words">{category.category_name}</span>
                        {count !== null ? <span className="text-xs text-zinc-500">{count}</span> : null}
                      </button>
                      {category.category_id === "downloaded"
                        ? downloads.map((download) => {
                            const text = downloadStateText(download);
                            const active = isActiveDownload(download);
                            return (
                              <button
                                key={download.id}
                                type="button"
                                data-focus-key={sidebarFocusKey(`dl-${playlist.id}-${download.id}`)}
                                aria-label={`${active ? "Cancel download" : "Downloaded item"} ${download.title} ${text}`}
                                className="focusable ml-3 flex w-full items-center gap-2 rounded-md px-2 py-1 text-left text-xs text-zinc-300"
                                onClick={() =>
                                  active ? props.onDownloadCancel?.(download.id) : props.onCategorySelect(playlist.id, "downloaded")
                                }
                              >
                                <span className="min-w-0 flex-1 truncate">{download.title}</span>
                                <span
                                  className={joinClassNames(
                                    "rounded px-1.5 py-0.5",
                                    active ? "bg-amber-500/20 text-amber-300" : "bg-emerald-500/20 text-emerald-300",
                                  )}
                                >
                                  {text}
                                </span>
                              </button>
                            );
                          })
                        : null}
                    </div>
                  );
                })}
              </div>
            ) : null}
          </div>
        );
      })}
    </div>
  );
}
