import { useCallback, useEffect, useRef, useState } from "react";
import { loadGuide } from "../sources/guide.ts";
import type { CatalogueType } from "../sources/providerAdapter.ts";
import { getProviderAdapter } from "../sources/providerRegistry.ts";
import { currentUserId } from "../sources/currentUserId.ts";
import { Icon, LogoMark, joinClassNames } from "../ui/index.ts";
import { gridStep } from "../ui/gridStep.ts";
import { replaceNativeBackHandler, type BackHook } from "../ui/nativeBack.ts";
import { errorMessage } from "./authFailureText.ts";
import { backendClient } from "../sources/backendClient.ts";
import { CategoryManager } from "./CategoryManager.tsx";
import { categoryManagerCopy } from "./categoryRows.ts";
import { DEVICE_PLAYLIST_STATE_EVENT, disabledSourceIds } from "../sources/deviceSourceSwitch.ts";
import { SourceEditor } from "./SourceEditor.tsx";
import {
  hasGuide,
  keptSourceMetadata,
  kindHas,
  listSources,
  SOURCE_KIND_LABELS,
  sourceView,
  type SourceKind,
  type SourceRecord,
} from "./sourceRecords.ts";

export interface PlaylistManagementProps {
  onBack: () => void;
  onCategoriesChanged?: (type: CatalogueType) => Promise<void> | void;
  onPlaylistsChanged?: () => Promise<void> | void;
  initialAdd?: boolean;
  onLogout?: () => void;
  navigationDisabled?: boolean;
}

/** What a mode below the list answers for the host's back key. */

type Mode = "list" | "detail" | "categories";
interface EditorTarget {
  source: SourceRecord | null;
  kind: SourceKind;
}

const CATEGORY_COLUMNS: { type: CatalogueType; action: string; label: string }[] = [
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
const buttonClass =
  "playlist-focusable focusable inline-flex items-center gap-2 rounded-lg border border-white/10 bg-white/[0.06] px-4 py-2 text-sm text-white hover:bg-white/10 disabled:opacity-50";

const idSet = (set: Set<string>, id: string, present: boolean) => {
  const next = new Set(set);
  if (present) next.add(id);
  else next.delete(id);
  return next;
};

/** The next control of a D-pad arrow in the table, or null when a linear step decides. */
function gridTarget(current: HTMLElement, key: string, controls: HTMLElement[], listTop: () => void): HTMLElement | null | "stay" {
  const cells = controls
    .filter((c) => c.dataset.playlistRow !== undefined)
    .map((item) => ({ item, row: Number(item.dataset.playlistRow), col: Number(item.dataset.playlistCol) }));
  const step = gridStep(cells, current, key);
  if (step === null || "to" in step) return step?.to ?? null;
  if (step.leaves === "below") return controls[controls.indexOf(step.edge) + 1] ?? null;
  listTop();
  return "stay";
}

export function PlaylistManagement({
  onBack,
  onCategoriesChanged,
  onPlaylistsChanged,
  initialAdd = false,
  onLogout,
  navigationDisabled = false,
}: PlaylistManagementProps) {
  const [mode, setMode] = useState<Mode>("list");
  const [sources, setSources] = useState<SourceRecord[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadedOnce, setLoadedOnce] = useState(false);
  const [pageError, setPageError] = useState<string | null>(null);
  const [focusIndex, setFocusIndex] = useState(0);
  const [refreshingData, setRefreshingData] = useState<Set<string>>(new Set());
  const [refreshingGuide, setRefreshingGuide] = useState<Set<string>>(new Set());
  const [refreshingAllData, setRefreshingAllData] = useState(false);
  const [refreshingAllGuides, setRefreshingAllGuides] = useState(false);
  const [categoriesTarget, setCategoriesTarget] = useState<{ source: SourceRecord; type: CatalogueType } | null>(null);
  const [listWarning, setListWarning] = useState<string | null>(null);
  const [switchedOff, setSwitchedOff] = useState<Set<string>>(() => disabledSourceIds(currentUserId()));
  const [editor, setEditor] = useState<EditorTarget | null>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const modeBack: BackHook = useRef(null);
  const initialAddDone = useRef(false);
  // Refreshes started from one render must see the sources and switch of the latest one.
  const sourcesRef = useRef(sources);
  sourcesRef.current = sources;
  const switchedOffRef = useRef(switchedOff);
  switchedOffRef.current = switchedOff;

  useEffect(() => {
    const reread = () => setSwitchedOff(disabledSourceIds(currentUserId()));
    window.addEventListener(DEVICE_PLAYLIST_STATE_EVENT, reread);
    return () => window.removeEventListener(DEVICE_PLAYLIST_STATE_EVENT, reread);
  }, []);

  const loadSources = useCallback(async () => {
    setLoading(true);
    setPageError(null);
    try {
      setSources(await listSources());
    } catch (error) {
      setPageError(errorMessage(error, "Failed to load playlists"));
    } finally {
      setLoading(false);
      setLoadedOnce(true);
    }
  }, []);

  useEffect(() => {
    void loadSources();
  }, [loadSources]);

  const isOn = (id: string) => !switchedOffRef.current.has(id);

  const refreshSourceData = useCallback(
    async (id: string): Promise<boolean> => {
      const source = sourcesRef.current.find((s) => s.id === id);
      if (!source || !isOn(id)) return true;
      setRefreshingData((set) => idSet(set, id, true));
      try {
        const adapter = getProviderAdapter(source.type);
        if (!adapter) throw new Error(`No provider for playlist type ${source.type}`);
        const validation = await adapter.validate({ url: source.url, username: source.username, password: source.password });
        await backendClient.collection("playlists").update(id, keptSourceMetadata(validation.metadata));
        await loadSources();
        return true;
      } catch (error) {
        setPageError(errorMessage(error, "Refresh failed"));
        return false;
      } finally {
        setRefreshingData((set) => idSet(set, id, false));
      }
    },
    [loadSources],
  );

  const refreshSourceGuide = useCallback(async (id: string): Promise<boolean> => {
    const source = sourcesRef.current.find((s) => s.id === id);
    if (!source || !isOn(id) || !hasGuide(source)) return true;
    setRefreshingGuide((set) => idSet(set, id, true));
    try {
      await loadGuide(sourceView(source), true);
      return true;
    } catch (error) {
      setPageError(errorMessage(error, "EPG refresh failed"));
      return false;
    } finally {
      setRefreshingGuide((set) => idSet(set, id, false));
    }
  }, []);

  const refreshAllData = useCallback(async () => {
    setRefreshingAllData(true);
    const targets = sourcesRef.current.filter((s) => isOn(s.id));
    const results = await Promise.all(targets.map((s) => refreshSourceData(s.id)));
    const failed = results.filter((ok) => !ok).length;
    if (failed > 0) setPageError(`${failed} of ${targets.length} playlists failed to refresh`);
    setRefreshingAllData(false);
  }, [refreshSourceData]);

  const refreshAllGuides = useCallback(async () => {
    setRefreshingAllGuides(true);
    setPageError(null);
    const targets = sourcesRef.current.filter((s) => isOn(s.id) && hasGuide(s));
    const results = await Promise.all(targets.map((s) => refreshSourceGuide(s.id)));
    const failed = results.filter((ok) => !ok).length;
    if (failed > 0) setPageError(`${failed} of ${targets.length} playlists failed to refresh EPG`);
    setRefreshingAllGuides(false);
  }, [refreshSourceGuide]);

  const openEditor = useCallback((source: SourceRecord | null, kind: SourceKind = "m3u") => {
    setListWarning(null);
    setEditor({ source, kind: source ? (source.type as SourceKind) : kind });
    setMode("detail");
  }, []);

  const closeEditor = useCallback(() => {
    setMode("list");
    setEditor(null);
    void loadSources();
  }, [loadSources]);

  const openCategories = useCallback((source: SourceRecord, type: CatalogueType) => {
    setCategoriesTarget({ source, type });
    setMode("categories");
  }, []);

  const closeCategories = useCallback(() => {
    setCategoriesTarget(null);
    setMode("list");
  }, []);

  // First source: an empty account goes straight to the form, once.
  useEffect(() => {
    if (!initialAdd || initialAddDone.current || mode !== "list" || loading || !loadedOnce || pageError) return;
    if (sources.length > 0) return;
    initialAddDone.current = true;
    openEditor(null);
  }, [initialAdd, mode, loading, loadedOnce, pageError, sources.length, openEditor]);

  const controls = useCallback(
    () => [...(rootRef.current?.querySelectorAll<HTMLElement>(".playlist-focusable") ?? [])].filter((c) => !(c as HTMLButtonElement).disabled),
    [],
  );

  useEffect(() => {
    if (mode !== "list" || loading) return;
    const list = controls();
    if (list.length === 0) return;
    const index = Math.min(focusIndex, list.length - 1);
    if (index !== focusIndex) {
      setFocusIndex(index);
      return;
    }
    list[index]!.focus({ preventScroll: true });
  }, [mode, loading, sources.length, focusIndex, controls]);

  const activate = useCallback(
    (target: HTMLElement) => {
      const action = target.dataset.playlistAction;
      if (action === "add") return openEditor(null);
      if (action === "refresh-all") return void refreshAllData();
      if (action === "refresh-all-guide") return void refreshAllGuides();
      const source = sourcesRef.current.find((s) => s.id === target.dataset.playlistId);
      if (!source) return;
      if (action === "edit") return openEditor(source);
      if (action === "refresh-data") return void refreshSourceData(source.id);
      if (action === "refresh-guide") return void refreshSourceGuide(source.id);
      const column = CATEGORY_COLUMNS.find((c) => c.action === action);
      if (column) openCategories(source, column.type);
    },
    [openEditor, refreshAllData, refreshAllGuides, refreshSourceData, refreshSourceGuide, openCategories],
  );

  useEffect(() => {
    if (mode !== "list" || navigationDisabled) return;
    const onKey = (event: KeyboardEvent) => {
      const list = controls();
      if (list.length === 0) return;
      if (event.key === "Escape") {
        onBack();
        return;
      }
      if (!["ArrowDown", "ArrowRight", "ArrowUp", "ArrowLeft", "Enter"].includes(event.key)) return;
      event.preventDefault();
      const focused = list.find((c) => c === document.activeElement);
      const current = focused ?? list[Math.min(focusIndex, list.length - 1)]!;
      if (event.key === "Enter") {
        activate(current);
        return;
      }
      const scrollTop = () => listRef.current?.scrollTo?.({ top: 0, behavior: "smooth" });
      const target = gridTarget(current, event.key, list, scrollTop);
      if (target === "stay") return;
      const next =
        target ??
        list[Math.max(0, Math.min(list.length - 1, list.indexOf(current) + (event.key === "ArrowDown" || event.key === "ArrowRight" ? 1 : -1)))]!;
      setFocusIndex(list.indexOf(next));
      next.focus({ preventScroll: true });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [mode, navigationDisabled, controls, focusIndex, activate, onBack]);

  const modeRef = useRef(mode);
  modeRef.current = mode;
  useEffect(
    () =>
      replaceNativeBackHandler(() => {
        if (modeRef.current === "list") return false;
        if (modeBack.current?.()) return true;
        if (modeRef.current === "categories") closeCategories();
        return true;
      }),
    [closeCategories],
  );

  if (mode === "detail" && editor) {
    return (
      <SourceEditor
        source={editor.source}
        initialKind={editor.kind}
        onClose={closeEditor}
        onSaved={(warning) => {
          setListWarning(warning);
          closeEditor();
        }}
        onPlaylistsChanged={onPlaylistsChanged}
        onLogout={onLogout}
        navigationDisabled={navigationDisabled}
        backHook={modeBack}
      />
    );
  }
  if (mode === "categories" && categoriesTarget) {
    return (
      <CategoryManager
        source={categoriesTarget.source}
        type={categoriesTarget.type}
        copy={categoryManagerCopy[categoriesTarget.type]}
        onBack={closeCategories}
        onCategoriesChanged={async (type) => {
          await onCategoriesChanged?.(type);
        }}
        navigationDisabled={navigationDisabled}
        backHook={modeBack}
      />
    );
  }

  const anyGuide = sources.some((s) => !switchedOff.has(s.id) && hasGuide(s));
  let body;
  if (loading) body = <p className="text-zinc-400">Loading...</p>;
  else if (pageError)
    body = (
      <div role="alert" className="rounded-xl border border-red-500/40 bg-red-500/10 p-4">
        <h2 className="m-0 text-base font-semibold text-red-200">Couldn't load playlists</h2>
        <p className="m-0 mt-1 text-sm text-red-100">{pageError}</p>
      </div>
    );
  else if (sources.length === 0)
    body = (
      <section className="rounded-2xl border border-white/10 bg-white/[0.03] p-6">
        <h2 className="m-0 text-xl font-semibold">Add your first playlist</h2>
        <p className="mt-2 text-zinc-400">
          Use an M3U URL, Xtream account, Jellyfin/Emby server, or Plex server. You can add TV guide data and manage categories after
          setup.
        </p>
        <button type="button" className={buttonClass} onClick={() => openEditor(null)}>
          Add Playlist
        </button>
        <div className="mt-4 grid gap-3 md:grid-cols-3">
          {(
            [
              ["M3U playlist", "One playlist URL, optional XMLTV guide URL.", "m3u"],
              ["Xtream account", "Server URL plus username and password.", "xstream"],
              ["Jellyfin / Emby / Plex server", "Jellyfin and Emby use username/password. Plex uses server URL plus X-Plex-Token.", "jellyfin"],
            ] as const
          ).map(([title, text, kind]) => (
            <button
              key={title}
              type="button"
              className="focusable rounded-xl border border-white/10 p-4 text-left hover:bg-white/5"
              onClick={() => openEditor(null, kind)}
            >
              <span className="block text-sm font-semibold">{title}</span>
              <span className="mt-1 block text-sm text-zinc-400">{text}</span>
            </button>
          ))}
        </div>
      </section>
    );
  else
    body = (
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
          <tbody>
            {sources.map((source, row) => {
              const off = switchedOff.has(source.id);
              const guide = hasGuide(source);
              const cell = (col: number, action: string, label: string, disabled: boolean, icon: string, spinning = false) => (
                <button
                  type="button"
                  className={controlClass}
                  data-playlist-row={row}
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
                  <td>
                    {cell(1, "refresh-data", `Refresh data for ${source.name}`, off || refreshingData.has(source.id), "refreshCw", refreshingData.has(source.id))}
                  </td>
                  <td>
                    {source.type === "xstream"
                      ? cell(
                          2,
                          "refresh-guide",
                          guide ? `Refresh guide for ${source.name}` : `No TV guide available for ${source.name}`,
                          off || !guide || refreshingGuide.has(source.id),
                          "calendar",
                          refreshingGuide.has(source.id),
                        )
                      : "-"}
                  </td>
                  {CATEGORY_COLUMNS.map((column, i) => (
                    <td key={column.action}>
                      {kindHas(source.type, column.type) ? cell(3 + i, column.action, `${column.label} ${source.name}`, off, "tags") : "-"}
                    </td>
                  ))}
                </tr>
              );
            })}
          </tbody>
        </table>
        <div className="mt-4 flex flex-wrap gap-3">
          <button type="button" className={buttonClass} data-playlist-action="add" aria-label="Add playlist" onClick={(e) => activate(e.currentTarget)}>
            <span aria-hidden="true">+</span> Add playlist
          </button>
          <button type="button" className={buttonClass} data-playlist-action="refresh-all" disabled={refreshingAllData} onClick={(e) => activate(e.currentTarget)}>
            {refreshingAllData ? "Refreshing all data…" : "Refresh all data"}
          </button>
          <button
            type="button"
            className={buttonClass}
            data-playlist-action="refresh-all-guide"
            disabled={refreshingAllGuides || !anyGuide}
            onClick={(e) => activate(e.currentTarget)}
          >
            {refreshingAllGuides ? "Refreshing all guides…" : "Refresh all guides"}
          </button>
        </div>
      </>
    );

  return (
    <div ref={rootRef} className="flex h-full w-full flex-col bg-[#070b14] text-white">
      <header className="flex items-center gap-4 border-b border-white/10 px-6 py-4">
        <button type="button" aria-label="Back" className="focusable rounded-md p-2 hover:bg-white/10" onClick={onBack}>
          <Icon name="arrowLeft" size={20} />
        </button>
        <LogoMark />
        <div className="flex-1">
          <h1 className="m-0 text-2xl font-semibold">Playlists</h1>
          <p className="m-0 text-sm text-zinc-400">Manage providers, categories, and TV guide updates.</p>
        </div>
        {onLogout ? (
          <button type="button" className="focusable rounded-md px-3 py-2 text-sm text-red-300 hover:bg-white/10" onClick={onLogout}>
            Logout
          </button>
        ) : null}
      </header>
      <div ref={listRef} className="min-h-0 flex-1 overflow-auto px-6 py-4">
        {body}
      </div>
    </div>
  );
}
