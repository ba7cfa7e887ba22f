import type { CatalogueType } from "../sources/providerAdapter.ts";
import type { SourceKind, SourceRecord } from "./sourceRecords.ts";

// Which screen the playlists page shows: the list, the form of one source, or the category manager
// of one source's catalogue, and the warning a save leaves on the list.

export type PlaylistScreen =
  | { screen: "list" }
  | { screen: "detail"; source: SourceRecord | null; kind: SourceKind }
  | { screen: "categories"; source: SourceRecord; type: CatalogueType };

export type PlaylistPageView = PlaylistScreen & { listWarning: string | null };

export type PlaylistPageEvent =
  | { type: "editor-opened"; source: SourceRecord | null; kind: SourceKind }
  | { type: "editor-closed" }
  | { type: "source-saved"; warning: string | null }
  | { type: "categories-opened"; source: SourceRecord; catalogue: CatalogueType }
  | { type: "categories-closed" };

export const listView: PlaylistPageView = { screen: "list", listWarning: null };

export function playlistPageView(state: PlaylistPageView, event: PlaylistPageEvent): PlaylistPageView {
  switch (event.type) {
    case "editor-opened":
      return { screen: "detail", source: event.source, kind: event.source ? (event.source.type as SourceKind) : event.kind, listWarning: null };
    case "editor-closed":
      return { screen: "list", listWarning: state.listWarning };
    case "source-saved":
      return { screen: "list", listWarning: event.warning };
    case "categories-opened":
      return { screen: "categories", source: event.source, type: event.catalogue, listWarning: state.listWarning };
    case "categories-closed":
      return { screen: "list", listWarning: state.listWarning };
  }
}
