import { invoke } from "../native/index.ts";
import { userAgentText } from "../native/platform.ts";
import { isNativeShell } from "../sources/requestLayer.ts";
import { backendClient } from "../sources/backendClient.ts";

// The id that names this installation to the account backend, and the pairing secrets that other
// hosts' pairing flows create: this page only carries them between the places each host keeps them.

const DEVICE_ID_KEY = "androidtv_device_id";
const LEGACY_REGISTRATION_SECRET_KEY = "androidtv_registration_secret";
const LEGACY_DEVICE_SECRET_KEY = "androidtv_device_secret";
// A fixed id that early builds gave every device; a device holding it must get one of its own.
const SHARED_EARLY_DEVICE_ID = "5da8cb74-a335-4ffb-b985-d79764b6";

export interface PairingState {
  deviceId?: string;
  registrationSecret?: string;
  deviceSecret?: string;
}

interface PairingSecrets {
  registrationSecret?: string;
  deviceSecret?: string;
}

/** The Android host's secure store, when that host offers all of it. */
interface AndroidPairingBridge {
  loadPairingSecrets(): string;
  savePairingSecrets(json: string): string;
  clearPairingSecrets(): string;
}

export interface DeviceRecord {
  id: string;
  device_id: string;
  device_name?: string;
  device_platform?: string;
  created?: string;
  last_seen_at?: string;
  revoked_at?: string;
  revocation_action?: string;
  [field: string]: unknown;
}

let pairingSecrets: PairingSecrets = {};
let pairingLoaded = false;

function storageGet(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function storageSet(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Unwritable storage: the value lives for this page only.
  }
}

function storageRemove(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // Nothing stored where there is no storage.
  }
}

function androidBridge(): AndroidPairingBridge | null {
  const bridge = (window as unknown as { OrvaneAndroidPlayer?: Partial<AndroidPairingBridge> }).OrvaneAndroidPlayer;
  if (
    typeof bridge?.loadPairingSecrets === "function" &&
    typeof bridge.savePairingSecrets === "function" &&
    typeof bridge.clearPairingSecrets === "function"
  ) {
    return bridge as AndroidPairingBridge;
  }
  return null;
}

/** Reads a bridge answer; one whose `ok` is false is a failure. */
function bridgeAnswer(text: string): Record<string, unknown> {
  const answer = JSON.parse(text) as Record<string, unknown>;
  if (answer?.ok === false) {
    throw new Error(typeof answer.error === "string" && answer.error ? answer.error : "secure pairing storage failed");
  }
  return answer ?? {};
}

function textOrNone(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

function currentPairingState(): PairingState {
  const state: PairingState = {};
  const deviceId = storageGet(DEVICE_ID_KEY);
  if (deviceId) state.deviceId = deviceId;
  const secrets = isNativeShell()
    ? pairingSecrets
    : {
        registrationSecret: storageGet(LEGACY_REGISTRATION_SECRET_KEY) ?? undefined,
        deviceSecret: storageGet(LEGACY_DEVICE_SECRET_KEY) ?? undefined,
      };
  if (secrets.registrationSecret) state.registrationSecret = secrets.registrationSecret;
  if (secrets.deviceSecret) state.deviceSecret = secrets.deviceSecret;
  return state;
}

function secretsJson(secrets: PairingSecrets): string {
  return JSON.stringify({ registrationSecret: secrets.registrationSecret, deviceSecret: secrets.deviceSecret });
}

/** Writes the pairing state to the secure stores in the background; never before the first load. */
export function saveSecurePairingState(): void {
  if (!isNativeShell() || !pairingLoaded) return;
  const state = currentPairingState();
  const save = async () => {
    const bridge = androidBridge();
    if (bridge) {
      bridgeAnswer(bridge.savePairingSecrets(secretsJson(state)));
      await invoke("save_device_pairing_state", { state: { deviceId: state.deviceId } });
    } else {
      await invoke("save_device_pairing_state", { state });
    }
  };
  save().catch((error) => console.warn("[device-id] Failed to save secure pairing state", error));
}

export async function loadSecurePairingState(): Promise<void> {
  if (!isNativeShell()) return;
  try {
    const native = (await invoke<Record<string, unknown> | null>("load_device_pairing_state")) ?? {};
    const nativeId = textOrNone(native.deviceId);
    const nativeSecrets: PairingSecrets = {
      registrationSecret: textOrNone(native.registrationSecret),
      deviceSecret: textOrNone(native.deviceSecret),
    };
    if (nativeId) storageSet(DEVICE_ID_KEY, nativeId);
    const bridge = androidBridge();
    if (bridge) {
      const held = bridgeAnswer(bridge.loadPairingSecrets());
      pairingSecrets = {
        registrationSecret: textOrNone(held.registrationSecret) || nativeSecrets.registrationSecret,
        deviceSecret: textOrNone(held.deviceSecret) || nativeSecrets.deviceSecret,
      };
      if (nativeSecrets.registrationSecret || nativeSecrets.deviceSecret) {
        bridgeAnswer(bridge.savePairingSecrets(secretsJson(pairingSecrets)));
      }
      await invoke("save_device_pairing_state", { state: { deviceId: nativeId } });
    } else {
      pairingSecrets = nativeSecrets;
    }
    storageRemove(LEGACY_REGISTRATION_SECRET_KEY);
    storageRemove(LEGACY_DEVICE_SECRET_KEY);
    pairingLoaded = true;
  } catch (error) {
    console.warn("[device-id] Failed to load secure pairing state", error);
  }
}

export function getDeviceId(): string {
  const stored = storageGet(DEVICE_ID_KEY);
  if (stored && stored !== SHARED_EARLY_DEVICE_ID) return stored;
  const id = crypto.randomUUID();
  storageSet(DEVICE_ID_KEY, id);
  saveSecurePairingState();
  return id;
}

export function clearDeviceId(): void {
  storageRemove(DEVICE_ID_KEY);
  pairingSecrets = {};
  storageRemove(LEGACY_REGISTRATION_SECRET_KEY);
  storageRemove(LEGACY_DEVICE_SECRET_KEY);
  saveSecurePairingState();
}

export type PlatformName = "Android" | "iOS" | "macOS" | "Windows" | "Linux" | "Web";

export function platformName(): PlatformName {
  const ua = userAgentText();
  if (/android/i.test(ua)) return "Android";
  if (/iphone|ipad|ipod/i.test(ua)) return "iOS";
  if (/mac os|macintosh/i.test(ua)) return "macOS";
  if (/windows/i.test(ua)) return "Windows";
  if (/linux/i.test(ua)) return "Linux";
  return "Web";
}

export function registerThisDevice(): Promise<DeviceRecord> {
  const deviceId = getDeviceId();
  const platform = platformName();
  return backendClient.send<DeviceRecord>("/api/native-device-register", {
    method: "POST",
    body: { device_id: deviceId, device_name: `${platform} - ${deviceId.slice(0, 8)}`, device_platform: platform },
  });
}

