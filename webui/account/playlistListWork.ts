import type { SourceRecord } from "./sourceRecords.ts";

// The playlist list's sources and what it is busy with: loading them, and refreshing the data or
// the guide of one source or of all of them. A refresh of one is tracked by its source, so that
// several can run at once; the page's one error line says what failed last.

export type RefreshKind = "data" | "guide";

export interface PlaylistListWork {
  sources: SourceRecord[];
  loading: boolean;
  loadedOnce: boolean;
  error: string | null;
  refreshing: Record<RefreshKind, ReadonlySet<string>>;
  refreshingAll: Record<RefreshKind, boolean>;
}

export type PlaylistListEvent =
  | { type: "load-started" }
  | { type: "load-succeeded"; sources: SourceRecord[] }
  | { type: "load-failed"; message: string }
  | { type: "refresh-started"; kind: RefreshKind; id: string }
  | { type: "refresh-failed"; message: string }
  | { type: "refresh-ended"; kind: RefreshKind; id: string }
  | { type: "refresh-all-started"; kind: RefreshKind }
  | { type: "refresh-all-ended"; kind: RefreshKind; failed: number; total: number };

export const initialPlaylistListWork: PlaylistListWork = {
  sources: [],
  loading: true,
  loadedOnce: false,
  error: null,
  refreshing: { data: new Set(), guide: new Set() },
  refreshingAll: { data: false, guide: false },
};

const ALL_FAILED_TEXT: Record<RefreshKind, string> = { data: "playlists failed to refresh", guide: "playlists failed to refresh EPG" };

function withId(set: ReadonlySet<string>, id: string, present: boolean): ReadonlySet<string> {
  const next = new Set(set);
  if (present) next.add(id);
  else next.delete(id);
  return next;
}

export function playlistListWork(state: PlaylistListWork, event: PlaylistListEvent): PlaylistListWork {
  switch (event.type) {
    case "load-started":
      return { ...state, loading: true, error: null };
    case "load-succeeded":
      return { ...state, sources: event.sources, loading: false, loadedOnce: true };
    case "load-failed":
      return { ...state, error: event.message, loading: false, loadedOnce: true };
    case "refresh-started":
    case "refresh-ended":
      return {
        ...state,
        refreshing: { ...state.refreshing, [event.kind]: withId(state.refreshing[event.kind], event.id, event.type === "refresh-started") },
      };
    case "refresh-failed":
      return { ...state, error: event.message };
    case "refresh-all-started":
      // Refreshing all the guides starts from a clean page; refreshing all the data keeps the error
      // until a source fails anew.
      return { ...state, refreshingAll: { ...state.refreshingAll, [event.kind]: true }, ...(event.kind === "guide" ? { error: null } : {}) };
    case "refresh-all-ended":
      return {
        ...state,
        refreshingAll: { ...state.refreshingAll, [event.kind]: false },
        ...(event.failed > 0 ? { error: `${event.failed} of ${event.total} ${ALL_FAILED_TEXT[event.kind]}` } : {}),
      };
  }
}
