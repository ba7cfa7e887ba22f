import { useCallback, useEffect, useReducer, useRef, useState } from "react";
import type { CatalogueType } from "../sources/providerAdapter.ts";
import { Icon, LogoMark } from "../ui/index.ts";
import { replaceNativeBackHandler, type BackHook } from "../ui/nativeBack.ts";
import { CategoryManager } from "./CategoryManager.tsx";
import { categoryManagerCopy } from "./categoryRows.ts";
import { FirstPlaylistPrompt } from "./FirstPlaylistPrompt.tsx";
import { listView, playlistPageView } from "./playlistPageView.ts";
import { CATEGORY_COLUMNS, PlaylistTable } from "./PlaylistTable.tsx";
import { SourceEditor } from "./SourceEditor.tsx";
import type { SourceKind, SourceRecord } from "./sourceRecords.ts";
import { usePlaylistListKeys } from "./usePlaylistListKeys.ts";
import { usePlaylistSources } from "./usePlaylistSources.ts";

export interface PlaylistManagementProps {
  onBack: () => void;
  onCategoriesChanged?: (type: CatalogueType) => Promise<void> | void;
  onPlaylistsChanged?: () => Promise<void> | void;
  initialAdd?: boolean;
  onLogout?: () => void;
  navigationDisabled?: boolean;
}

export function PlaylistManagement({
  onBack,
  onCategoriesChanged,
  onPlaylistsChanged,
  initialAdd = false,
  onLogout,
  navigationDisabled = false,
}: PlaylistManagementProps) {
  const [view, show] = useReducer(playlistPageView, listView);
  const { work, sourcesRef, switchedOff, loadSources, refreshSourceData, refreshSourceGuide, refreshAllData, refreshAllGuides } = usePlaylistSources();
  const { sources, loading, loadedOnce, error: pageError } = work;
  const [focusIndex, setFocusIndex] = useState(0);
  const rootRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  /** What a screen below the list answers for the host's back key. */
  const modeBack: BackHook = useRef(null);
  const initialAddDone = useRef(false);
  const mode = view.screen;

  const openEditor = useCallback((source: SourceRecord | null, kind: SourceKind = "m3u") => show({ type: "editor-opened", source, kind }), []);

  const closeEditor = useCallback(() => {
    show({ type: "editor-closed" });
    void loadSources();
  }, [loadSources]);

  const openCategories = useCallback((source: SourceRecord, catalogue: CatalogueType) => show({ type: "categories-opened", source, catalogue }), []);
  const closeCategories = useCallback(() => show({ type: "categories-closed" }), []);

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

  usePlaylistListKeys({
    enabled: mode === "list" && !navigationDisabled,
    controls,
    listRef,
    focusIndex,
    onFocusIndexChange: setFocusIndex,
    activate,
    onBack,
  });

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

  if (view.screen === "detail") {
    return (
      <SourceEditor
        source={view.source}
        initialKind={view.kind}
        onClose={closeEditor}
        onSaved={(warning) => {
          show({ type: "source-saved", warning });
          void loadSources();
        }}
        onPlaylistsChanged={onPlaylistsChanged}
        onLogout={onLogout}
        navigationDisabled={navigationDisabled}
        backHook={modeBack}
      />
    );
  }
  if (view.screen === "categories") {
    return (
      <CategoryManager
        source={view.source}
        type={view.type}
        copy={categoryManagerCopy[view.type]}
        onBack={closeCategories}
        onCategoriesChanged={async (type) => {
          await onCategoriesChanged?.(type);
        }}
        navigationDisabled={navigationDisabled}
        backHook={modeBack}
      />
    );
  }

  let body;
  if (loading) body = <p className="text-zinc-400">Loading...</p>;
  else if (pageError)
    body = (
      <div role="alert" className="rounded-xl border border-red-500/40 bg-red-500/10 p-4">
        <h2 className="m-0 text-base font-semibold text-red-200">Couldn't load playlists</h2>
        <p className="m-0 mt-1 text-sm text-red-100">{pageError}</p>
      </div>
    );
  else if (sources.length === 0) body = <FirstPlaylistPrompt onAdd={(kind) => openEditor(null, kind)} />;
  else body = <PlaylistTable work={work} switchedOff={switchedOff} listWarning={view.listWarning} activate={activate} />;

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
