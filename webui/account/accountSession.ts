import type { RecordAuthResponse, RecordModel } from "pocketbase";
import { invoke, opener } from "../native/index.ts";
import { isNativeShell } from "../sources/requestLayer.ts";
import { backendClient } from "../sources/backendClient.ts";
import {
  getDeviceId,
  loadSecurePairingState,
  platformName,
  registerThisDevice,
  type DeviceRecord,
} from "./deviceIdentity.ts";
import { clearLocalAccountData, switchLocalUser, wipeDeviceData } from "./localDeviceData.ts";
import {
  getRegisteredDeviceId,
  loadStoredAuthState,
  persistAuthState,
  setRegisteredDeviceId,
  type AuthRecord,
} from "./storedAuthState.ts";

// The signed-in account of this page: restored at start, ended when the backend says this device
// was unpaired or revoked. One page holds one session, so its state lives in this module and the
// auth hook only subscribes to it.

export interface SessionState {
  user: AuthRecord | null;
  device: DeviceRecord | null;
  loading: boolean;
}

let state: SessionState = { user: null, device: null, loading: true };
const subscribers = new Set<() => void>();

function update(patch: Partial<SessionState>): void {
  state = { ...state, ...patch };
  for (const notify of subscribers) notify();
}

export function sessionState(): SessionState {
  return state;
}

export function subscribeSession(notify: () => void): () => void {
  subscribers.add(notify);
  return () => subscribers.delete(notify);
}

const users = () => backendClient.collection("users");

let listening = false;

/** Keeps `user` and the stored sign-in in step with the client's auth state, from now on. */
export function listenToAuthChanges(): void {
  if (listening) return;
  listening = true;
  backendClient.authStore.onChange((token, record) => {
    if (record) {
      update({ user: record as AuthRecord });
      void persistAuthState(token, record as AuthRecord);
    } else {
      update({ user: null, device: null });
      void persistAuthState("", null);
    }
  });
}

export function isAuthFailure(error: unknown): boolean {
  const e = (error ?? {}) as { status?: unknown; response?: { code?: unknown }; message?: unknown };
  const status = typeof e.status === "number" && e.status !== 0 ? e.status : e.response?.code;
  if (status === 401 || status === 403) return true;
  return typeof e.message === "string" && /unauthorized|forbidden/i.test(e.message);
}

export async function signOutLocally(): Promise<void> {
  setRegisteredDeviceId(null);
  backendClient.authStore.clear();
  await persistAuthState("", null);
}

export async function endSession(action: string = "logout"): Promise<void> {
  await signOutLocally();
  update({ user: null, device: null });
  if (action === "wipe") await wipeDeviceData();
}

export async function checkDeviceActive(): Promise<boolean> {
  if (!backendClient.authStore.isValid) return false;
  let answer: { active?: unknown; device?: DeviceRecord; action?: unknown };
  try {
    answer = await backendClient.send("/api/device-check", { method: "POST", body: { device_id: getDeviceId() } });
  } catch (error) {
    if (isAuthFailure(error)) {
      await endSession("logout");
      return false;
    }
    console.warn("[native-auth] Failed device activity check:", error);
    return true;
  }
  if (typeof answer?.active !== "boolean") return true;
  if (answer.active) {
    if (answer.device) update({ device: answer.device });
    return true;
  }
  await endSession(typeof answer.action === "string" ? answer.action : "logout");
  return false;
}

async function restoreDevice(token: string, record: AuthRecord): Promise<void> {
  const id = getDeviceId();
  const found = await backendClient
    .collection("devices")
    .getFullList<DeviceRecord>({ filter: backendClient.filter("device_id = {:id}", { id }) });
  const known = found[0];
  if (known) {
    if (known.revoked_at) {
      await endSession(known.revocation_action === "wipe" ? "wipe" : "logout");
      return;
    }
    setRegisteredDeviceId(id);
    await persistAuthState(token, record);
    update({ device: known });
    await checkDeviceActive();
  } else if (isNativeShell() && getRegisteredDeviceId() !== id) {
    // Never registered under this id: a session from before this device had one of its own.
    const device = await registerThisDevice();
    setRegisteredDeviceId(id);
    await persistAuthState(token, record);
    update({ device });
  } else {
    // Registered once and the record is gone (unpaired elsewhere), or a plain browser.
    await endSession("logout");
  }
}

/** Rebuilds the session from the stored sign-in; network failures keep it, auth failures end it. */
export async function restoreSession(): Promise<void> {
  update({ loading: true });
  try {
    await loadSecurePairingState();
    const stored = await loadStoredAuthState();
    const auth = backendClient.authStore;
    if (stored && !auth.isValid) auth.save(stored.token, stored.record as RecordModel);
    if (!auth.isValid || !auth.record) {
      // A token that expired while the program was closed goes without asking the backend.
      if (auth.token) auth.clear();
      update({ user: null, device: null });
      await persistAuthState("", null);
      return;
    }
    try {
      await users().authRefresh();
    } catch (error) {
      if (isAuthFailure(error)) {
        console.warn("[native-auth] Stored session is no longer valid; clearing auth state:", error);
        // A device revoked while the program was closed hears from its check whether to wipe.
        if (await checkDeviceActive()) await signOutLocally();
        update({ user: null, device: null });
        return;
      }
      console.warn("[native-auth] Failed to refresh session; using stored auth state:", error);
    }
    const token = auth.token;
    const record = auth.record as AuthRecord;
    update({ user: record });
    await switchLocalUser(record.id);
    try {
      await restoreDevice(token, record);
    } catch (error) {
      console.warn("[native-auth] Failed to restore device record:", error);
    }
  } finally {
    update({ loading: false });
  }
}

/** Registers this device for the account just signed in; without a registration there is no sign-in. */
export async function completeSignIn(answer: { token: string; record: AuthRecord }): Promise<void> {
  await persistAuthState(answer.token, answer.record);
  await switchLocalUser(answer.record.id);
  let device: DeviceRecord;
  try {
    device = await registerThisDevice();
  } catch (error) {
    await signOutLocally();
    throw error;
  }
  setRegisteredDeviceId(device.device_id);
  await persistAuthState(answer.token, answer.record);
  update({ device });
}

function asAuthAnswer(answer: RecordAuthResponse): { token: string; record: AuthRecord } {
  return { token: answer.token, record: answer.record as unknown as AuthRecord };
}

export async function login(email: string, password: string): Promise<void> {
  await completeSignIn(asAuthAnswer(await users().authWithPassword(email, password)));
}

export function startAuthSession(
  authUrl: string,
  callbackUrlScheme: string,
  options: { ephemeral?: boolean } = {},
): Promise<string> {
  return invoke<string>("plugin:auth-session|start", { authUrl, callbackUrlScheme, ephemeral: options.ephemeral });
}

export function parseOAuthCallback(url: string, expectedState: string): string {
  const query = new URL(url).searchParams;
  if (query.get("state") !== expectedState) throw new Error("State parameters do not match");
  const error = query.get("error");
  if (error !== null) throw new Error(query.get("error_description") || error);
  const code = query.get("code");
  if (!code) throw new Error("OAuth callback did not include an authorization code");
  return code;
}

async function offeredProvider(provider: string) {
  const methods = await users().listAuthMethods();
  const chosen = methods.oauth2?.providers?.find((p) => p.name === provider);
  if (!chosen) throw new Error(`${provider} sign-in is not configured`);
  return chosen;
}

async function nativeOAuthLogin(provider: string): Promise<void> {
  const chosen = await offeredProvider(provider);
  const callback = `${backendClient.baseURL.replace(/\/+$/, "")}/api/native-oauth-callback`;
  const ended = await startAuthSession(chosen.authURL + encodeURIComponent(callback), "orvane");
  const code = parseOAuthCallback(ended, chosen.state);
  const answer = await users().authWithOAuth2Code(provider, code, chosen.codeVerifier, callback);
  await completeSignIn(asAuthAnswer(answer));
}

export async function openInSystemBrowser(url: string): Promise<void> {
  try {
    await opener.openUrl(url);
  } catch {
    window.open(url, "_blank", "noopener,noreferrer");
  }
}

export async function oauthLogin(provider: string): Promise<void> {
  if (["macOS", "iOS", "Android"].includes(platformName())) {
    await nativeOAuthLogin(provider);
    return;
  }
  // The client library's own answer for a provider the backend does not offer is a generic text.
  await offeredProvider(provider);
  const answer = await users().authWithOAuth2({ provider, urlCallback: openInSystemBrowser });
  await completeSignIn(asAuthAnswer(answer));
}

export async function signup(email: string, password: string): Promise<void> {
  await users().create({ email, password, passwordConfirm: password, emailVisibility: true });
  await users().requestVerification(email);
}

export async function forgotPassword(email: string): Promise<void> {
  await users().requestPasswordReset(email);
}

export async function resendVerification(email: string): Promise<void> {
  await users().requestVerification(email);
}

export async function logout(): Promise<void> {
  const { device } = state;
  if (device) {
    await backendClient
      .collection("devices")
      .delete(device.id)
      .catch(() => {});
    update({ device: null });
  }
  await signOutLocally();
  await clearLocalAccountData();
  update({ user: null });
}

export async function wipeDevice(): Promise<void> {
  await logout();
  await wipeDeviceData();
}
