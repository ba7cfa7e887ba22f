import { invoke } from "../native/index.ts";

// What the device's local data clearing asks of the downloads bridge, the live channel history and
// the reliability records. Their own modules are not part of this front end yet, so each step here
// empties the stores those modules keep, by the names they keep them under; as each module
// arrives, its own function takes the place of the one here.

function removeKeys(...keys: string[]): void {
  for (const key of keys) localStorage.removeItem(key);
}

/** Empties every object store of a database; a database that does not exist is left uncreated. */
function clearDatabase(name: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open(name);
    let absent = false;
    open.onupgradeneeded = () => {
      absent = true;
      open.transaction?.abort();
    };
    open.onerror = () => (absent ? resolve() : reject(open.error ?? new Error(`IndexedDB open failed: ${name}`)));
    open.onsuccess = () => {
      const db = open.result;
      const stores = [...db.objectStoreNames];
      if (stores.length === 0) {
        db.close();
        resolve();
        return;
      }
      const tx = db.transaction(stores, "readwrite");
      for (const store of stores) tx.objectStore(store).clear();
      tx.oncomplete = () => {
        db.close();
        resolve();
      };
      tx.onabort = tx.onerror = () => {
        db.close();
        reject(tx.error ?? new Error(`IndexedDB write failed: ${name}`));
      };
    };
  });
}

export const clearDownloadRecords = () => clearDatabase("orvane-downloads");
export const clearChannelHistory = () => removeKeys("orvane_live_channel_history");
// No playback attempt runs in this page before the reliability tracker exists.
export const finishActiveAttempts = () => {};
export async function clearReliabilityRecords(): Promise<void> {
  removeKeys("orvane_media_reliability");
  await clearDatabase("orvane-media-reliability");
}

/** Empties the native download folder and catalog; false when the shell refused. */
export async function clearNativeDownloads(): Promise<boolean> {
  try {
    await invoke("clear_downloads");
    return true;
  } catch {
    return false;
  }
}
