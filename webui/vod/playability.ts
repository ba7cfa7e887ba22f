import { isAndroid, isDesktopShell, isIos, isMacos } from "../native/platform.ts";

// Which titles the in-app player can take, and what the detail views offer instead.

/** Containers that the web view's video element does not play. */
const NON_BROWSER_FORMATS = new Set(["avi", "flv", "mkv", "webm", "wmv", "ts"]);

/** Media servers answer a stream URL on demand, so their items are offered without one. */
const ON_DEMAND_URL_PROVIDERS = new Set(["jellyfin", "emby", "plex"]);

export type PlaybackPlatform = "android" | "ios" | "desktop" | "web";

export interface PlaybackOptions {
  canPlay: boolean;
  canOpenExternal: boolean;
  externalLabel: "Open in VLC" | "Open in external player";
}

export type FormatSource = string | { container_extension?: unknown; url?: unknown };

function urlExtension(url: string): string {
  try {
    const lastSegment = new URL(url).pathname.split("/").pop() ?? "";
    const dot = lastSegment.lastIndexOf(".");
    return dot >= 0 ? lastSegment.slice(dot + 1).toLowerCase() : "";
  } catch {
    return "";
  }
}

function formatOf(item: FormatSource): string {
  if (typeof item === "string") return urlExtension(item);
  const given = typeof item.container_extension === "string" ? item.container_extension.trim().replace(/^\./, "") : "";
  if (given) return given.toLowerCase();
  return typeof item.url === "string" ? urlExtension(item.url) : "";
}

export function isBrowserPlayableFormat(item: FormatSource): boolean {
  return !NON_BROWSER_FORMATS.has(formatOf(item));
}

export function currentPlaybackPlatform(): PlaybackPlatform {
  const androidBridge = typeof window !== "undefined" && "OrvaneAndroidPlayer" in window;
  if (androidBridge && isAndroid()) return "android";
  if (isIos()) return "ios";
  if (isDesktopShell() || isMacos()) return "desktop";
  return "web";
}

export function getPlaybackOptions({
  source,
  containerExtension,
  providerType,
  loading = false,
  platform = currentPlaybackPlatform(),
}: {
  source?: string | null;
  containerExtension?: string | null;
  providerType?: string | null;
  loading?: boolean;
  platform?: PlaybackPlatform;
}): PlaybackOptions {
  const hasSource = Boolean(source);
  const offerable = hasSource || ON_DEMAND_URL_PROVIDERS.has(providerType ?? "");
  const needsVlc =
    (platform === "ios" || platform === "desktop") &&
    hasSource &&
    !isBrowserPlayableFormat({ container_extension: containerExtension ?? undefined, url: source });
  return {
    canPlay: !loading && offerable && !needsVlc,
    canOpenExternal: offerable,
    externalLabel: needsVlc ? "Open in VLC" : "Open in external player",
  };
}

/** A warning for the formats that often fail in the web view. */
export function formatWarning(url: string): string | undefined {
  const ext = urlExtension(url);
  return ext === "avi" || ext === "ts"
    ? `${ext.toUpperCase()} may not play in browser. Try Android app or external player.`
    : undefined;
}

/**
 * Whether the title wants VLC on a platform that sends such formats there: a finished download is
 * judged by the file on disk, anything else by the stream.
 */
export function needsVlcToPlay(ready: { localPath?: string } | undefined, stream: FormatSource): boolean {
  const local = ready?.localPath;
  return !(local ? isBrowserPlayableFormat(local.startsWith("/") ? `file://${local}` : local) : isBrowserPlayableFormat(stream));
}
