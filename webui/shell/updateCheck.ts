// The update check: the manifest on the product's own server, the target key of this platform
// and the running version, and the decision whether the manifest offers something newer.

import { appInfo, invoke } from "../native/index.ts";
import { compareVersions } from "./compareVersions.ts";
import { isShellPresent } from "../native/platform.ts";
import { APP_VERSION } from "../native/version.ts";

// On the product's own server, whose origin is a build setting: the same document as the native
// updater's endpoint, in development builds too.
export const UPDATE_MANIFEST_URL = `${__ORVANE_PRODUCT_URL__}/downloads/orvane/latest/update.json`;
export const DISMISSED_VERSION_KEY = "orvane:update:dismissedVersion";
/** This build's desktop target: the Linux shell stands where the Windows one does elsewhere. */
export const DESKTOP_SHELL_TARGET = "linux-x86_64";

export interface UpdateArtifact {
  url: string;
  signature?: string;
  sha256?: string;
}

export interface UpdateManifest {
  version: string;
  notes?: string;
  pub_date?: string;
  platforms: Record<string, UpdateArtifact>;
}

export interface AvailableUpdate {
  version: string;
  currentVersion: string;
  notes?: string;
  target: string;
  artifact: UpdateArtifact;
}

export type UpdateCheckResult = { status: "update"; update: AvailableUpdate } | { status: "none" };

export interface CheckOptions {
  manual?: boolean;
  target?: string;
  currentVersion?: string;
  fetcher?: typeof fetch;
  timeoutMs?: number;
  storage?: Pick<Storage, "getItem"> | null;
}

const NONE: UpdateCheckResult = { status: "none" };

function defaultStorage(): Pick<Storage, "getItem"> | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

function storedText(storage: Pick<Storage, "getItem"> | null | undefined, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Remembers the version the user asked not to be offered again; only the last one counts. */
export function rememberDismissedVersion(version: string): void {
  try {
    localStorage.setItem(DISMISSED_VERSION_KEY, version);
  } catch {
    // Storage that refuses writes just means the update is offered again at the next start.
  }
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const optionalText = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);

function readArtifact(value: unknown): UpdateArtifact | undefined {
  if (!isRecord(value) || typeof value.url !== "string" || value.url === "") return undefined;
  const artifact: UpdateArtifact = { url: value.url };
  const signature = optionalText(value.signature);
  const sha256 = optionalText(value.sha256);
  if (signature !== undefined) artifact.signature = signature;
  if (sha256 !== undefined) artifact.sha256 = sha256;
  return artifact;
}

/**
 * The manifest as far as it can be used: none without a version; entries without a `url` and
 * fields of the wrong type are left out.
 */
export function readUpdateManifest(json: unknown): UpdateManifest | undefined {
  if (!isRecord(json) || typeof json.version !== "string" || json.version === "") return undefined;
  const platforms: Record<string, UpdateArtifact> = {};
  if (isRecord(json.platforms)) {
    for (const [target, value] of Object.entries(json.platforms)) {
      const artifact = readArtifact(value);
      if (artifact) platforms[target] = artifact;
    }
  }
  const manifest: UpdateManifest = { version: json.version, platforms };
  const notes = optionalText(json.notes);
  const published = optionalText(json.pub_date);
  if (notes !== undefined) manifest.notes = notes;
  if (published !== undefined) manifest.pub_date = published;
  return manifest;
}

async function fetchManifest(fetcher: typeof fetch, timeoutMs: number): Promise<unknown> {
  const controller = new AbortController();
  // Held over the body as well: a server that sends its head and then stalls must not keep the
  // check waiting.
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    const response = await fetcher(UPDATE_MANIFEST_URL, { cache: "no-store", signal: controller.signal });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    return await response.json();
  } finally {
    clearTimeout(timer);
  }
}

interface UserAgentHints {
  getHighEntropyValues(hints: string[]): Promise<{ architecture?: string }>;
}

async function architectureHint(): Promise<string | undefined> {
  const hints = (navigator as Navigator & { userAgentData?: UserAgentHints }).userAgentData;
  try {
    return (await hints?.getHighEntropyValues(["architecture"]))?.architecture?.toLowerCase();
  } catch {
    return undefined;
  }
}

async function nativeUpdateTarget(): Promise<string | undefined> {
  try {
    const target = await invoke<unknown>("get_update_target");
    return typeof target === "string" ? target : undefined;
  } catch {
    return undefined;
  }
}

/** The key of this platform in the manifest's `platforms`; none where no build exists. */
export async function detectUpdateTarget(): Promise<string | undefined> {
  if (typeof navigator === "undefined") return undefined;
  const ua = (navigator.userAgent ?? "").toLowerCase();
  const platform = (navigator.platform ?? "").toLowerCase();
  if (ua.includes("android")) {
    if (isShellPresent()) return nativeUpdateTarget();
    return ua.includes("armv7") ? "androidtv-v7" : "androidtv-arm64";
  }
  if (ua.includes("mac os") || ua.includes("macintosh") || platform.includes("mac")) {
    if (isShellPresent()) return nativeUpdateTarget();
    const architecture = await architectureHint();
    if (architecture?.includes("arm")) return "darwin-aarch64";
    if (architecture?.includes("x86")) return "darwin-x86_64";
    return undefined;
  }
  if (ua.includes("windows") || platform.includes("win")) {
    return (await architectureHint())?.includes("arm") ? "windows-aarch64" : "windows-x86_64";
  }
  // Neither Android nor Apple nor Windows: inside the shell this is the Linux desktop program.
  return isShellPresent() ? DESKTOP_SHELL_TARGET : undefined;
}

/** The running version: the shell's answer inside it, else the version this front end was built with. */
export async function readCurrentVersion(): Promise<string> {
  if (!isShellPresent()) return APP_VERSION;
  try {
    const version = await appInfo.version();
    return typeof version === "string" ? version : APP_VERSION;
  } catch {
    return APP_VERSION;
  }
}

export async function checkForUpdate(options: CheckOptions = {}): Promise<UpdateCheckResult> {
  const fetcher = options.fetcher ?? ((input, init) => fetch(input, init));
  const [json, target, currentVersion] = await Promise.all([
    fetchManifest(fetcher, options.timeoutMs ?? 5000),
    options.target !== undefined ? Promise.resolve(options.target) : detectUpdateTarget(),
    options.currentVersion !== undefined ? Promise.resolve(options.currentVersion) : readCurrentVersion(),
  ]);
  if (!target) return NONE;
  const manifest = readUpdateManifest(json);
  if (!manifest) return NONE;
  const storage = options.storage === undefined ? defaultStorage() : options.storage;
  if (!options.manual && storedText(storage, DISMISSED_VERSION_KEY) === manifest.version) return NONE;
  const artifact = Object.hasOwn(manifest.platforms, target) ? manifest.platforms[target] : undefined;
  if (!artifact || compareVersions(manifest.version, currentVersion) <= 0) return NONE;
  const update: AvailableUpdate = { version: manifest.version, currentVersion, target, artifact };
  if (manifest.notes !== undefined) update.notes = manifest.notes;
  return { status: "update", update };
}
