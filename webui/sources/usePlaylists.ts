import { useCallback, useEffect, useRef, useState } from "react";
import { backendClient } from "./backendClient.ts";
import { DEVICE_PLAYLIST_STATE_EVENT } from "./deviceSourceSwitch.ts";
import { currentUserId } from "./currentUserId.ts";
import { readAllCachedMetas, type Playlist } from "./catalogueCache.ts";
import { isEnabledHere, listPlaylists } from "./playlists.ts";

export interface PlaylistsState {
  playlists: Playlist[];
  loading: boolean;
  error: string | null;
}

/** Who is signed in, as far as the playlists depend on it. */
function accountSignature(): string {
  const { authStore } = backendClient;
  return authStore.token || authStore.record?.id || "signed-out";
}

const namesOf = (playlists: Playlist[]) => playlists.map((playlist) => playlist.name);

/**
 * The signed-in user's playlists for this device: from the backend, or, when it cannot be reached,
 * the cached ones. A sync that a later one, an account change or unmounting overtook changes nothing.
 */
export function usePlaylists(): PlaylistsState & { sync: () => Promise<void> } {
  const [state, setState] = useState<PlaylistsState>({ playlists: [], loading: true, error: null });
  const [signature, setSignature] = useState(accountSignature);
  const latestRun = useRef(0);

  const sync = useCallback(async () => {
    const run = ++latestRun.current;
    const current = () => run === latestRun.current;
    setState((previous) => ({ ...previous, loading: true, error: null }));
    try {
      if (!backendClient.authStore.isValid) {
        if (current()) setState({ playlists: [], loading: false, error: null });
        return;
      }
      console.log("[usePlaylists] Fetching playlists from backend...");
      const playlists = await listPlaylists();
      console.log("[usePlaylists] Got playlists:", namesOf(playlists));
      if (current()) setState((previous) => ({ ...previous, playlists }));
    } catch (error) {
      const message = (error instanceof Error && error.message) || "Failed to fetch playlists";
      if (current()) setState((previous) => ({ ...previous, error: message }));
      console.error("[usePlaylists] Sync failed:", error);
      const cached = (await readAllCachedMetas(currentUserId())).filter(
        (playlist) => playlist.enabled !== false && isEnabledHere(playlist.id),
      );
      if (cached.length > 0) console.log("[usePlaylists] Using cached playlists:", namesOf(cached));
      else console.warn("[usePlaylists] No playlists available");
      if (current()) setState((previous) => ({ ...previous, playlists: cached }));
    } finally {
      if (current()) setState((previous) => ({ ...previous, loading: false }));
    }
  }, []);

  useEffect(() => backendClient.authStore.onChange(() => setSignature(accountSignature())), []);

  useEffect(() => {
    void sync();
    return () => {
      latestRun.current++;
    };
  }, [signature, sync]);

  useEffect(() => {
    const onSwitch = () => void sync();
    window.addEventListener(DEVICE_PLAYLIST_STATE_EVENT, onSwitch);
    return () => window.removeEventListener(DEVICE_PLAYLIST_STATE_EVENT, onSwitch);
  }, [sync]);

  return { ...state, sync };
}
