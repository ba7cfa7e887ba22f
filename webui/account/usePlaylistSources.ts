import { useCallback, useEffect, useReducer, useRef, useState } from "react";
import { loadGuide } from "../sources/guide.ts";
import { getProviderAdapter } from "../sources/providerRegistry.ts";
import { currentUserId } from "../sources/currentUserId.ts";
import { backendClient } from "../sources/backendClient.ts";
import { DEVICE_PLAYLIST_STATE_EVENT, disabledSourceIds } from "../sources/deviceSourceSwitch.ts";
import { errorMessage } from "./authFailureText.ts";
import { initialPlaylistListWork, playlistListWork, type RefreshKind } from "./playlistListWork.ts";
import { hasGuide, keptSourceMetadata, listSources, sourceView } from "./sourceRecords.ts";

// The account's sources as the playlists page lists them, which of them this device has switched
// off, and the refreshes of their data and guides. A source switched off is never refreshed.

export function usePlaylistSources() {
  const [work, dispatch] = useReducer(playlistListWork, initialPlaylistListWork);
  const [switchedOff, setSwitchedOff] = useState<Set<string>>(() => disabledSourceIds(currentUserId()));
  // Refreshes started from one render must see the sources and switch of the latest one.
  const sourcesRef = useRef(work.sources);
  sourcesRef.current = work.sources;
  const switchedOffRef = useRef(switchedOff);
  switchedOffRef.current = switchedOff;

  useEffect(() => {
    const reread = () => setSwitchedOff(disabledSourceIds(currentUserId()));
    window.addEventListener(DEVICE_PLAYLIST_STATE_EVENT, reread);
    return () => window.removeEventListener(DEVICE_PLAYLIST_STATE_EVENT, reread);
  }, []);

  const loadSources = useCallback(async () => {
    dispatch({ type: "load-started" });
    try {
      dispatch({ type: "load-succeeded", sources: await listSources() });
    } catch (error) {
      dispatch({ type: "load-failed", message: errorMessage(error, "Failed to load playlists") });
    }
  }, []);

  useEffect(() => {
    void loadSources();
  }, [loadSources]);

  const isOn = (id: string) => !switchedOffRef.current.has(id);

  /** One refresh of one source, its failure on the page's error line: true when it did not fail. */
  const refreshing = async (kind: RefreshKind, id: string, fallback: string, run: () => Promise<unknown>): Promise<boolean> => {
    dispatch({ type: "refresh-started", kind, id });
    try {
      await run();
      return true;
    } catch (error) {
      dispatch({ type: "refresh-failed", message: errorMessage(error, fallback) });
      return false;
    } finally {
      dispatch({ type: "refresh-ended", kind, id });
    }
  };

  const refreshSourceData = useCallback(
    async (id: string): Promise<boolean> => {
      const source = sourcesRef.current.find((s) => s.id === id);
      if (!source || !isOn(id)) return true;
      return refreshing("data", id, "Refresh failed", async () => {
        const adapter = getProviderAdapter(source.type);
        if (!adapter) throw new Error(`No provider for playlist type ${source.type}`);
        const validation = await adapter.validate({ url: source.url, username: source.username, password: source.password });
        await backendClient.collection("playlists").update(id, keptSourceMetadata(validation.metadata));
        await loadSources();
      });
    },
    [loadSources],
  );

  const refreshSourceGuide = useCallback(async (id: string): Promise<boolean> => {
    const source = sourcesRef.current.find((s) => s.id === id);
    if (!source || !isOn(id) || !hasGuide(source)) return true;
    return refreshing("guide", id, "EPG refresh failed", () => loadGuide(sourceView(source), true));
  }, []);

  const refreshAll = async (kind: RefreshKind) => {
    dispatch({ type: "refresh-all-started", kind });
    const targets = sourcesRef.current.filter((s) => isOn(s.id) && (kind === "data" || hasGuide(s)));
    const refresh = kind === "data" ? refreshSourceData : refreshSourceGuide;
    const results = await Promise.all(targets.map((s) => refresh(s.id)));
    dispatch({ type: "refresh-all-ended", kind, failed: results.filter((ok) => !ok).length, total: targets.length });
  };
  const refreshAllData = useCallback(() => refreshAll("data"), [refreshSourceData]);
  const refreshAllGuides = useCallback(() => refreshAll("guide"), [refreshSourceGuide]);

  return { work, sourcesRef, switchedOff, loadSources, refreshSourceData, refreshSourceGuide, refreshAllData, refreshAllGuides };
}
