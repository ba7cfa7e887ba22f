// What the catalogue asks of the signed-in account: the product's backend client and this
// device's own switch of each source. The account modules provide both; they are connected here
// at start-up until the catalogue imports them itself.
import type PocketBase from "pocketbase";

export interface CatalogueAccount {
  backend: Pick<PocketBase, "authStore" | "collection" | "filter" | "send">;
  isSourceEnabledOnDevice(sourceId: string, accountId: string | null | undefined): boolean;
}

/** Dispatched after this device's switch of a source changed. */
export const DEVICE_PLAYLIST_STATE_EVENT = "orvane:device-playlist-state-changed";

let account: CatalogueAccount | undefined;

export function connectCatalogueAccount(connected: CatalogueAccount): void {
  account = connected;
}

export function catalogueAccount(): CatalogueAccount {
  if (!account) throw new Error("The catalogue is not connected to the account");
  return account;
}

export const catalogueBackend = () => catalogueAccount().backend;

/** The signed-in user's record id, or null. */
export function currentUserId(): string | null {
  return catalogueBackend().authStore.record?.id ?? null;
}
