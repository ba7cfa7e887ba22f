import { invoke } from "../native/index.ts";
import { isNativeShell } from "../sources/requestLayer.ts";

// The sign-in kept across restarts: inside the shell in the credential store, with a local-storage
// copy only while that store fails; in a plain browser in local storage.

export type AuthRecord = { id: string; email?: string } & Record<string, unknown>;

export interface StoredAuthState {
  token: string;
  record: AuthRecord;
  registeredDeviceId?: string;
}

export const LOCAL_AUTH_KEY = "orvane_native_auth";

let registeredDeviceId: string | null = null;

/** The device id this device was registered (or found registered) under for the account. */
export function getRegisteredDeviceId(): string | null {
  return registeredDeviceId;
}

export function setRegisteredDeviceId(id: string | null): void {
  registeredDeviceId = id;
}

export function parseStoredAuthState(text: unknown): StoredAuthState | null {
  if (typeof text !== "string") return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!value || typeof value !== "object") return null;
  const { token, record, registeredDeviceId: deviceId } = value as Record<string, unknown>;
  if (typeof token !== "string" || token === "" || !record || typeof record !== "object") return null;
  const state: StoredAuthState = { token, record: record as AuthRecord };
  if (typeof deviceId === "string") state.registeredDeviceId = deviceId;
  return state;
}

function readLocal(): string | null {
  try {
    return localStorage.getItem(LOCAL_AUTH_KEY);
  } catch {
    return null;
  }
}

function writeLocal(text: string): void {
  try {
    localStorage.setItem(LOCAL_AUTH_KEY, text);
  } catch {
    // Storage full or unavailable: the session lives on in memory.
  }
}

function removeLocal(): void {
  try {
    localStorage.removeItem(LOCAL_AUTH_KEY);
  } catch {
    // Nothing to remove where there is no storage.
  }
}

async function writeState(token: string, record: AuthRecord | null): Promise<void> {
  if (!token || !record) {
    removeLocal();
    if (isNativeShell()) await invoke("clear_native_auth_state").catch(() => {});
    return;
  }
  const state: StoredAuthState = { token, record };
  if (registeredDeviceId !== null) state.registeredDeviceId = registeredDeviceId;
  const text = JSON.stringify(state);
  if (!isNativeShell()) {
    writeLocal(text);
    return;
  }
  try {
    await invoke("save_native_auth_state", { value: text });
    removeLocal();
  } catch {
    writeLocal(text);
    console.warn("[native-auth] Native secure storage is unavailable; using app-local session storage.");
  }
}

let queue: Promise<void> = Promise.resolve();

/**
 * Stores the sign-in (an empty token or no record clears it). Writes run one after another in
 * call order, so the last write issued is the one that stays.
 */
export function persistAuthState(token: string, record: AuthRecord | null): Promise<void> {
  const run = queue.then(() => writeState(token, record));
  queue = run.catch(() => {});
  return run;
}

function adopt(state: StoredAuthState | null): StoredAuthState | null {
  registeredDeviceId = state?.registeredDeviceId ?? null;
  return state;
}

export async function loadStoredAuthState(): Promise<StoredAuthState | null> {
  if (isNativeShell()) {
    const native = parseStoredAuthState(await invoke<string | null>("load_native_auth_state").catch(() => null));
    if (native) {
      removeLocal();
      return adopt(native);
    }
  }
  return adopt(parseStoredAuthState(readLocal()));
}
