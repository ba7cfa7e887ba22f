import type { HlsConfig } from "hls.js";

// The on-demand player's small rules: start-up texts, the source label, durations and clocks,
// log redaction, remote keys and the stored track preferences.

export type PlaybackStartupStep =
  | "url"
  | "connecting"
  | "manifest"
  | "metadata"
  | "buffering"
  | "starting"
  | "firstFrame"
  | "stalled"
  | "error";

export interface PlaybackStartupStatus {
  step: PlaybackStartupStep;
  sourceLabel: string;
  startedAt: number;
  updatedAt: number;
  detail?: string;
}

export const STARTUP_STEP_TEXT: Record<PlaybackStartupStep, string> = {
  url: "Stream URL ready. Preparing player...",
  connecting: "Connecting to provider stream...",
  manifest: "Loading HLS playlist and segment list...",
  metadata: "Reading video metadata...",
  buffering: "Buffering video data...",
  starting: "Preparing initial frame decode...",
  firstFrame: "Waiting for first video frame...",
  stalled: "Still opening stream. Waiting for provider...",
  error: "Playback failed while starting.",
};

export function isHlsSource(url: string): boolean {
  return /\.m3u8|mpegurl/i.test(url);
}

export function sourceLabel(url: string): string {
  const route = url.includes("/proxy/") || url.includes("/stream/") ? "proxied" : "direct";
  let examined = url;
  try {
    examined = new URL(url).searchParams.get("url") ?? url;
  } catch {
    // Not a URL: the text itself is examined.
  }
  const lower = examined.toLowerCase();
  let format = "video";
  if (lower.includes(".m3u8") || lower.includes("mpegurl")) format = "HLS";
  else {
    const match = /\.([A-Za-z0-9]+)$/.exec(examined.split(/[?#]/)[0] ?? "");
    if (match?.[1]) format = match[1].toUpperCase();
  }
  return `${route} ${format}`;
}

type MediaState = Pick<HTMLVideoElement, "readyState" | "networkState" | "buffered">;

export function diagnosticLine(video: MediaState): string {
  const ranges = video.buffered;
  const end = ranges && ranges.length > 0 ? ranges.end(ranges.length - 1) : 0;
  return `readyState ${video.readyState}/4 · networkState ${video.networkState} · buffered ${end.toFixed(1)}s`;
}

/** Something on screen or in the decoder shows that the stream really plays. */
export function hasVisibleProgress(video: HTMLVideoElement, firstDataAt: number | undefined, now: number): boolean {
  const decoded = (video as HTMLVideoElement & { webkitDecodedFrameCount?: number }).webkitDecodedFrameCount;
  return (
    video.videoWidth > 0 ||
    video.videoHeight > 0 ||
    (decoded ?? 0) > 0 ||
    video.currentTime > 0 ||
    (firstDataAt !== undefined && now - firstDataAt > 150) ||
    video.readyState >= 2
  );
}

function durationOfEntry(entry: string): number | undefined {
  const text = entry.trim();
  if (!text || /^(19|20)\d{2}$/.test(text)) return undefined;
  let m = /^(\d+):(\d{2}):(\d{2})$/.exec(text);
  if (m) return Number(m[1]) * 3600 + Number(m[2]) * 60 + Number(m[3]);
  m = /^(\d+):(\d{2})$/.exec(text);
  if (m) return Number(m[1]) * 60 + Number(m[2]);
  m = /^(\d+)\s*h(?:\s*(\d+)\s*m)?/i.exec(text);
  if (m) return Number(m[1]) * 3600 + Number(m[2] ?? 0) * 60;
  m = /^(\d+)\s*m/i.exec(text);
  if (m) return Number(m[1]) * 60;
  m = /^(\d+)\s*s/i.exec(text);
  if (m) return Number(m[1]);
  const digits = Number(text.replace(/\D/g, ""));
  return digits > 0 && digits <= 9999 ? digits * 60 : undefined;
}

/** A duration read from the metadata line, for the time before the element knows its own. */
export function durationFromMetadata(metadata: readonly string[]): number | undefined {
  const order = metadata.length > 1 ? [metadata[1], ...metadata] : [...metadata];
  for (const entry of order) {
    const seconds = durationOfEntry(entry ?? "");
    if (seconds !== undefined) return seconds;
  }
  return undefined;
}

export function clockText(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return "00:00";
  const whole = Math.floor(seconds);
  const two = (n: number) => String(n).padStart(2, "0");
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const s = whole % 60;
  return h > 0 ? `${two(h)}:${two(m)}:${two(s)}` : `${two(m)}:${two(s)}`;
}

export function redactPlaybackUrl(url: string): string {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return "<invalid-url>";
  }
  const query = [...parsed.searchParams]
    .map(([key, value]) => `${encodeURIComponent(key)}=${key === "url" ? redactPlaybackUrl(value) : "<redacted>"}`)
    .join("&");
  const segments = parsed.pathname.split("/");
  // "/movie/{user}/{password}/{file}": the account sits in the path of the Xtream stream URLs.
  if (["movie", "series", "live"].includes(segments[1] ?? "") && segments.length - 1 >= 4) {
    segments[2] = "<user>";
    segments[3] = "<password>";
  }
  // Built by hand so that the markers stay readable; the user name and password are left out.
  return `${parsed.protocol}//${parsed.host}${segments.join("/")}${query ? `?${query}` : ""}${parsed.hash}`;
}

interface KeyLike {
  key?: string;
  code?: string;
  keyCode?: number;
  which?: number;
}

const lower = (value: string | undefined) => (value ?? "").trim().toLowerCase();
const numeric = (event: KeyLike) => [event.keyCode, event.which].filter((n): n is number => typeof n === "number" && n > 0);

export function isRemoteSelect(event: KeyLike): boolean {
  return (
    ["enter", "numpadenter", "select", "go"].includes(lower(event.key)) ||
    ["numpadenter", "select", "go"].includes(lower(event.code)) ||
    numeric(event).some((n) => n === 13 || n === 23)
  );
}

export function isRemoteBack(event: KeyLike): boolean {
  return (
    ["escape", "backspace", "back", "browserback"].includes(lower(event.key)) ||
    ["escape", "backspace", "browserback"].includes(lower(event.code)) ||
    numeric(event).includes(4)
  );
}

export type RemoteDirection = "left" | "right" | "up" | "down";

const DIRECTIONS: [RemoteDirection, (string | number)[]][] = [
  ["left", ["arrowleft", "left", "dpadleft", "dpad_left", "mediatrackprevious", "mediarewind", 37, 21, 89]],
  ["right", ["arrowright", "right", "dpadright", "dpad_right", "mediatracknext", "mediafastforward", 39, 22, 90]],
  ["up", ["arrowup", "up", "dpadup", "dpad_up", 38, 19]],
  ["down", ["arrowdown", "down", "dpaddown", "dpad_down", 40, 20]],
];

export function remoteDirection(event: KeyLike): RemoteDirection | undefined {
  const values: (string | number)[] = [lower(event.key), lower(event.code), ...numeric(event)];
  return DIRECTIONS.find(([, list]) => values.some((v) => v !== "" && list.includes(v)))?.[0];
}

export interface PlayerPreferences {
  audioLanguage?: string;
  /** null: subtitles off; absent: no preference. */
  subtitleLanguage?: string | null;
}

const PREFERENCES_KEY = "orvane_player_preferences";

export function loadPlayerPreferences(): PlayerPreferences {
  try {
    const raw: unknown = JSON.parse(localStorage.getItem(PREFERENCES_KEY) ?? "{}");
    if (!raw || typeof raw !== "object") return {};
    const { audioLanguage, subtitleLanguage } = raw as Record<string, unknown>;
    const prefs: PlayerPreferences = {};
    if (typeof audioLanguage === "string") prefs.audioLanguage = audioLanguage;
    if (typeof subtitleLanguage === "string" || subtitleLanguage === null) prefs.subtitleLanguage = subtitleLanguage;
    return prefs;
  } catch {
    return {};
  }
}

export function savePlayerPreferences(change: PlayerPreferences): void {
  try {
    localStorage.setItem(PREFERENCES_KEY, JSON.stringify({ ...loadPlayerPreferences(), ...change }));
  } catch {
    // A full or blocked storage only loses the preference.
  }
}

const retry = { maxNumRetry: 6, retryDelayMs: 1_000, maxRetryDelayMs: 8_000, backoff: "exponential" as const };
const loadPolicy = (maxTimeToFirstByteMs: number, maxLoadTimeMs: number) => ({
  default: { maxTimeToFirstByteMs, maxLoadTimeMs, timeoutRetry: retry, errorRetry: retry },
});

export const vodHlsConfig: Partial<HlsConfig> = {
  enableWorker: true,
  lowLatencyMode: false,
  maxBufferLength: 30,
  maxMaxBufferLength: 60,
  startFragPrefetch: false,
  startLevel: -1,
  capLevelToPlayerSize: true,
  manifestLoadPolicy: loadPolicy(20_000, 60_000),
  playlistLoadPolicy: loadPolicy(20_000, 60_000),
  fragLoadPolicy: loadPolicy(20_000, 120_000),
};

export const MEDIA_ERROR_TEXT: Record<number, string> = {
  1: "Playback was aborted before loading started.",
  2: "Network blocked the stream (check server, network, or CORS policy).",
  3: "Video codec decode failed.",
  4: "Stream format is not supported by this browser.",
};

/** What the server said of a title it does not have ("HTTP 404 Not Found", or a bare status). */
export function notFoundText(status: string): string {
  return `The provider's server does not have this video (${status}).`;
}

/** A status line of a missing resource: 404 or 410, with or without its reason phrase. */
export function isMissingStatus(status: string | number | undefined): boolean {
  return /^(HTTP )?(404|410)\b/.test(String(status ?? ""));
}

// As the live player: a few reloads or decoder recoveries, then the title has failed. A loaded
// fragment counts as progress and starts the count again.
export const MAX_HLS_NETWORK_RETRIES = 3;
export const MAX_HLS_MEDIA_RECOVERIES = 3;

export type HlsFatalStep = { kind: "reload" } | { kind: "recover" } | { kind: "fail"; message: string };

export interface HlsFatalError {
  type: string;
  details: string;
  response?: { code?: number };
}

// hls.js's `startLoad` resumes fragment loading but never loads a playlist again that failed.
const PLAYLIST_FAILURES = new Set([
  "manifestLoadError",
  "manifestLoadTimeOut",
  "manifestParsingError",
  "levelLoadError",
  "levelLoadTimeOut",
  "levelEmptyError",
  "levelParsingError",
]);

/** The answer of the on-demand player to a fatal hls.js error, given the tries since progress. */
export function hlsFatalStep(error: HlsFatalError, tries: { network: number; media: number }): HlsFatalStep {
  if (error.type === "networkError") {
    const code = error.response?.code;
    if (isMissingStatus(code)) return { kind: "fail", message: notFoundText(`HTTP ${code}`) };
    if (PLAYLIST_FAILURES.has(error.details) || tries.network >= MAX_HLS_NETWORK_RETRIES) {
      return { kind: "fail", message: MEDIA_ERROR_TEXT[2]! };
    }
    return { kind: "reload" };
  }
  if (error.type === "mediaError") {
    return tries.media >= MAX_HLS_MEDIA_RECOVERIES ? { kind: "fail", message: MEDIA_ERROR_TEXT[3]! } : { kind: "recover" };
  }
  return { kind: "fail", message: "Media error occurred." };
}
