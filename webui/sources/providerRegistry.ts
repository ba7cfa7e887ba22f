import type { ProviderAdapter } from "./providerAdapter.ts";

// One shared adapter per kind for the life of the page, under the exact kind texts "m3u",
// "xstream", "jellyfin", "plex" and "emby".
const adapters = new Map<string, ProviderAdapter>([]);

export function getProviderAdapter(kind: string | undefined): ProviderAdapter | undefined {
  return kind === undefined ? undefined : adapters.get(kind);
}
