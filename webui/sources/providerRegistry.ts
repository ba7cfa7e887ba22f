import type { ProviderAdapter } from "./providerAdapter.ts";
import { embyAdapter } from "./embyClient.ts";
import { jellyfinAdapter } from "./jellyfinClient.ts";
import { m3uAdapter } from "./m3uClient.ts";
import { plexAdapter } from "./plexClient.ts";
import { xtreamAdapter } from "./xtreamAdapter.ts";

// One shared adapter per kind for the life of the page, under the exact kind texts "m3u",
// "xstream", "jellyfin", "plex" and "emby".
const adapters = new Map<string, ProviderAdapter>(
  [m3uAdapter, xtreamAdapter, jellyfinAdapter, plexAdapter, embyAdapter].map((adapter) => [adapter.kind, adapter]),
);

export function getProviderAdapter(kind: string | undefined): ProviderAdapter | undefined {
  return kind === undefined ? undefined : adapters.get(kind);
}

/** The source kinds that are media servers (their films and series come with server-side details). */
export const MEDIA_SERVERS: ReadonlySet<string> = new Set(["jellyfin", "emby", "plex"]);
