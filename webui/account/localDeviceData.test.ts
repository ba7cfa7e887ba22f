import { beforeEach, describe, expect, it, vi } from "vitest";
import { clearLocalAccountData, switchLocalUser, wipeDeviceData } from "./localDeviceData.ts";

function putDatabase(name: string, store: string): Promise<void> {
  return new Promise((done, fail) => {
    const open = indexedDB.open(name, 1);
    open.onupgradeneeded = () => open.result.createObjectStore(store, { keyPath: "id" });
    open.onerror = () => fail(open.error);
    open.onsuccess = () => {
      const tx = open.result.transaction(store, "readwrite");
      tx.objectStore(store).put({ id: "x" });
      tx.oncomplete = () => (open.result.close(), done());
    };
  });
}

function countIn(name: string, store: string): Promise<number> {
  return new Promise((done) => {
    const open = indexedDB.open(name);
    open.onsuccess = () => {
      const request = open.result.transaction(store).objectStore(store).count();
      request.onsuccess = () => (open.result.close(), done(request.result));
    };
  });
}

const accountData = {
  orvane_sidebar_state: "{}",
  orvane_live_channel_history: "[]",
  orvane_playback_state: "{}",
  orvane_movies_sort_mode: "az",
  "orvane_disabled_playlists:u1": "[]",
  "orvane_disabled_playlists:u2": "[]",
  "orvane_watch_history_sync:u1": "{}",
};

function seed(): void {
  for (const [key, value] of Object.entries(accountData)) localStorage.setItem(key, value);
  localStorage.setItem("androidtv_device_id", "d1");
  localStorage.setItem("orvane_plex_client_id", "plex");
}

const accountKeysLeft = () => Object.keys(accountData).filter((key) => localStorage.getItem(key) !== null);

beforeEach(() => localStorage.clear());

describe("local account data", () => {
  it("clears the account's keys and stores but keeps the device's identity", async () => {
    seed();
    await putDatabase("provider-data", "files");
    await putDatabase("orvane-downloads", "downloads");
    await clearLocalAccountData();
    expect(accountKeysLeft()).toEqual([]);
    expect(await countIn("provider-data", "files")).toBe(0);
    expect(await countIn("orvane-downloads", "downloads")).toBe(0);
    expect(localStorage.getItem("androidtv_device_id")).toBe("d1");
    expect(localStorage.getItem("orvane_plex_client_id")).toBe("plex");
  });

  it("clears on a change of account only: B after A clears, A again after a sign-out keeps", async () => {
    await switchLocalUser("A");
    seed();
    await clearLocalAccountData(); // A signs out: the last-user entry survives
    seed();
    await switchLocalUser("A");
    expect(accountKeysLeft()).toHaveLength(Object.keys(accountData).length);
    await switchLocalUser("B");
    expect(accountKeysLeft()).toEqual([]);
    expect(localStorage.getItem("orvane_last_user_id")).toBe("B");
  });

  it("goes on with the next step when one fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    seed();
    const open = vi.spyOn(indexedDB, "open").mockImplementation(() => {
      throw new Error("IndexedDB unavailable");
    });
    await clearLocalAccountData();
    open.mockRestore();
    expect(warn).toHaveBeenCalledWith("[local-device-data] Failed to clear download catalog", expect.any(Error));
    expect(accountKeysLeft()).toEqual([]);
  });
});

describe("device wipe", () => {
  it("forgets the device id, the Plex client and the last user after clearing the downloads", async () => {
    fakeShell.handle("clear_downloads", () => null);
    fakeShell.handle("save_device_pairing_state", () => null);
    seed();
    await switchLocalUser("A");
    await wipeDeviceData();
    expect(fakeShell.calls[0]?.cmd).toBe("clear_downloads");
    expect(accountKeysLeft()).toEqual([]);
    for (const key of ["androidtv_device_id", "orvane_plex_client_id", "orvane_last_user_id"]) {
      expect(localStorage.getItem(key)).toBeNull();
    }
  });

  it("leaves every other local datum in place when the native downloads cannot be cleared", async () => {
    fakeShell.handle("clear_downloads", () => {
      throw "Failed to clear downloads: busy";
    });
    seed();
    await expect(wipeDeviceData()).rejects.toThrow("Failed to clear native downloads");
    expect(accountKeysLeft()).toHaveLength(Object.keys(accountData).length);
    expect(localStorage.getItem("androidtv_device_id")).toBe("d1");
  });
});
