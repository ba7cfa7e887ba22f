// Sources the user switched off on this device alone, kept per account that signs in here.

export const DEVICE_PLAYLIST_STATE_EVENT = "orvane:device-playlist-state-changed";
const KEY_PREFIX = "orvane_disabled_playlists:";

function storageKey(accountId: string | null | undefined): string {
  return KEY_PREFIX + (accountId || "anonymous");
}

export function disabledSourceIds(accountId: string | null | undefined): Set<string> {
  try {
    const stored: unknown = JSON.parse(localStorage.getItem(storageKey(accountId)) ?? "[]");
    return new Set(Array.isArray(stored) ? stored.filter((id): id is string => typeof id === "string") : []);
  } catch {
    return new Set();
  }
}

export function isSourceEnabledOnDevice(sourceId: string, accountId: string | null | undefined): boolean {
  return !disabledSourceIds(accountId).has(sourceId);
}

/** Stores the switch and tells the source lists, also when nothing changed. */
export function setSourceEnabledOnDevice(
  sourceId: string,
  enabled: boolean,
  accountId: string | null | undefined,
): void {
  const ids = disabledSourceIds(accountId);
  if (enabled) ids.delete(sourceId);
  else ids.add(sourceId);
  try {
    localStorage.setItem(storageKey(accountId), JSON.stringify([...ids].sort()));
  } catch {
    // Unwritable storage: the switch cannot be kept on this device.
  }
  window.dispatchEvent(new Event(DEVICE_PLAYLIST_STATE_EVENT));
}
