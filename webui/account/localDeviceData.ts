import { isNativeShell } from "../sources/requestLayer.ts";
import { clearSavedAppState } from "../sources/savedAppState.ts";
import { clearDeviceId } from "./deviceIdentity.ts";
import { clearProviderCache } from "../sources/catalogueCache.ts";
import { clearPlexClientId } from "../sources/plexRequest.ts";
import { clearPlaybackHistory } from "../media/playbackState.ts";
import {
  clearChannelHistory,
  clearDownloadRecords,
  clearNativeDownloads,
  clearReliabilityRecords,
  finishActiveAttempts,
} from "./localDataOwners.ts";

// What of an account stays on the device, and when it goes: on sign-out, when another account
// signs in, and on a wipe before the device is handed on.

const LAST_USER_KEY = "orvane_last_user_id";

const KNOWN_KEYS = [
  "orvane_watch_history_active_user",
  "orvane_sidebar_state",
  "orvane_movies_sidebar_state",
  "orvane_series_sidebar_state",
  "orvane_movies_sort_mode",
  "orvane_series_sort_mode",
  "orvane_live_channel_history",
  "orvane_playback_state",
  "orvane_playback_episode_state",
];
const KNOWN_PREFIXES = ["orvane_disabled_playlists:", "orvane_watch_history_sync:"];

function clearKnownKeys(): void {
  for (const key of KNOWN_KEYS) localStorage.removeItem(key);
  // From the last index down, so that a removal never shifts a key not yet looked at.
  for (let i = localStorage.length - 1; i >= 0; i--) {
    const key = localStorage.key(i);
    if (key !== null && KNOWN_PREFIXES.some((prefix) => key.startsWith(prefix))) localStorage.removeItem(key);
  }
}

async function guarded(step: string, run: () => unknown): Promise<void> {
  try {
    await run();
  } catch (error) {
    console.warn(`[local-device-data] Failed to ${step}`, error);
  }
}

const ACCOUNT_DATA_STEPS: [string, () => unknown][] = [
  ["clear provider cache", clearProviderCache],
  ["clear download catalog", clearDownloadRecords],
  ["clear live channel history", clearChannelHistory],
  ["clear sidebar state", clearSavedAppState],
  ["clear playback history", clearPlaybackHistory],
  ["clear media reliability attempts", finishActiveAttempts],
  ["clear media reliability", clearReliabilityRecords],
  ["clear known localStorage keys", clearKnownKeys],
];

/** Each step runs whatever became of the ones before it. */
export async function clearLocalAccountData(): Promise<void> {
  for (const [step, run] of ACCOUNT_DATA_STEPS) await guarded(step, run);
}

function lastUserId(): string | null {
  try {
    return localStorage.getItem(LAST_USER_KEY);
  } catch {
    return null;
  }
}

function setLastUserId(id: string | null): void {
  try {
    if (id) localStorage.setItem(LAST_USER_KEY, id);
    else localStorage.removeItem(LAST_USER_KEY);
  } catch {
    // Without storage every sign-in looks like the first.
  }
}

/** A different account than the last one never sees that account's cache, history or switches. */
export async function switchLocalUser(userId: string): Promise<void> {
  if (!userId) {
    setLastUserId(null);
    return;
  }
  const last = lastUserId();
  if (last && last !== userId) await clearLocalAccountData();
  setLastUserId(userId);
}

/** Clears everything of this device; the native downloads go first, and their failure stops it. */
export async function wipeDeviceData(): Promise<void> {
  if (isNativeShell() && !(await clearNativeDownloads())) throw new Error("Failed to clear native downloads");
  await clearLocalAccountData();
  await guarded("clear device id", clearDeviceId);
  clearPlexClientId();
  setLastUserId(null);
}
