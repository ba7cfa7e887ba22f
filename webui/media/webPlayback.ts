import Hls, { type ErrorData, type HlsConfig, type Level, type LoadPolicy } from "hls.js";
import { isAndroid } from "../native/platform.ts";
import type { ProviderSource } from "../sources/providerAdapter.ts";
import { buildLiveStreamUrl } from "./buildLiveStreamUrl.ts";
import {
  beginReliabilityAttempt,
  type MediaReliabilityAttempt,
  type ReliabilityContext,
  type ReliabilityEngine,
  type ReliabilityInput,
} from "./reliabilityRecords.ts";

// Live channels that no native player takes play in the web view: by its own HLS support or by
// hls.js, in one shared video element that every preview re-attaches, so that moving from channel
// to channel keeps one decoder and at most one hls.js instance alive.

export const START_DEGRADED_MS = 5000;
export const START_FAILED_MS = 15000;
export const NATIVE_FULLSCREEN_START_TIMEOUT_MS = 30000;
export const POOL_RELEASE_MS = 1500;
export const POOL_RELEASE_FULLSCREEN_MS = 15000;
const MAX_NETWORK_RETRIES = 3;
const MAX_MEDIA_RECOVERIES = 3;
const BUFFER_APPEND_SWITCH = 2;

export type EnginePreference = "auto" | "hlsjs" | "native";
export type WebEngine = "native" | "hlsjs";

export interface LiveStreamStats {
  resolution?: string;
  bitrateKbps?: number;
  codecs?: string;
}

export function mergeStreamStats(old: LiveStreamStats | null | undefined, next: LiveStreamStats | null | undefined): LiveStreamStats {
  const merged: LiveStreamStats = { ...(old ?? {}) };
  for (const [key, value] of Object.entries(next ?? {}) as [keyof LiveStreamStats, never][]) {
    if (value !== undefined) merged[key] = value;
  }
  return merged;
}

export function readPlaybackEnginePreference(): EnginePreference {
  try {
    const value = localStorage.getItem("orvane_playback_engine");
    return value === "hlsjs" || value === "native" ? value : "auto";
  } catch {
    return "auto";
  }
}

export function canPlayHlsNatively(video: HTMLVideoElement): boolean {
  return video.canPlayType("application/vnd.apple.mpegurl") !== "";
}

export function useNativeHls(preference: EnginePreference, video: HTMLVideoElement): boolean {
  if (preference === "hlsjs" || !canPlayHlsNatively(video)) return false;
  if (isAndroid()) return preference === "native";
  return true;
}

export function liveHlsConfig(fullscreen: boolean): Partial<HlsConfig> {
  const retry = { maxNumRetry: 6, retryDelayMs: 1000, maxRetryDelayMs: 8000, backoff: "exponential" as const };
  const policy = (maxLoadTimeMs: number): LoadPolicy => ({
    default: { maxTimeToFirstByteMs: 20000, maxLoadTimeMs, timeoutRetry: retry, errorRetry: retry },
  });
  return {
    enableWorker: true,
    lowLatencyMode: false,
    maxBufferLength: fullscreen ? 30 : 24,
    maxMaxBufferLength: 60,
    backBufferLength: 15,
    liveBackBufferLength: 15,
    startFragPrefetch: false,
    startLevel: -1,
    capLevelToPlayerSize: true,
    manifestLoadPolicy: policy(60000),
    playlistLoadPolicy: policy(60000),
    fragLoadPolicy: policy(120000),
  };
}

export class PooledVideo {
  readonly video: HTMLVideoElement;
  src = "";
  engine: WebEngine | "" = "";
  hls: Hls | null = null;
  private stopTimer: ReturnType<typeof setTimeout> | null = null;
  private owners = 0;
  private attempt: MediaReliabilityAttempt | null = null;
  private attemptKey = "";

  constructor() {
    this.video = document.createElement("video");
    this.video.playsInline = true;
    this.video.autoplay = true;
    this.video.className = "w-full h-full object-contain";
  }

  private cancelStop(): void {
    if (this.stopTimer) clearTimeout(this.stopTimer);
    this.stopTimer = null;
  }

  attach(container: HTMLElement): number {
    this.cancelStop();
    this.owners += 1;
    if (this.video.parentElement !== container) container.appendChild(this.video);
    return this.owners;
  }

  private unload(): void {
    this.hls?.destroy();
    this.hls = null;
    this.src = "";
    this.engine = "";
    this.video.removeAttribute("src");
    this.video.load();
  }

  load(src: string, engine: WebEngine, settings?: Partial<HlsConfig>): boolean {
    if (src === this.src && engine === this.engine) return false;
    this.cancelStop();
    this.unload();
    this.src = src;
    this.engine = engine;
    if (engine === "native") {
      this.video.src = src;
    } else {
      const hls = new Hls(settings);
      this.hls = hls;
      hls.loadSource(src);
      hls.attachMedia(this.video);
    }
    return true;
  }

  release(token: number, delay = POOL_RELEASE_MS): void {
    this.cancelStop();
    this.stopTimer = setTimeout(() => {
      this.stopTimer = null;
      if (this.owners === token) this.destroy();
    }, delay);
  }

  destroy(): void {
    this.cancelStop();
    this.finishReliability("close");
    this.unload();
  }

  beginReliability(context: ReliabilityInput | ReliabilityContext, engine: ReliabilityEngine): MediaReliabilityAttempt {
    const attempt = beginReliabilityAttempt({ ...context, engine });
    if (this.attempt && this.attemptKey === attempt.context.key) return this.attempt;
    this.finishReliability("channel-switch");
    this.attempt = attempt;
    this.attemptKey = attempt.context.key;
    return attempt;
  }

  finishReliability(reason = "close"): void {
    const held = this.attempt;
    this.attempt = null;
    this.attemptKey = "";
    void held?.finish(reason);
  }
}

const pool: PooledVideo[] = [];

export function getPooledVideo(index = 0): PooledVideo {
  if (pool.length === 0) pool.push(new PooledVideo());
  return pool[index] ?? pool[0]!;
}

export function destroyPooledVideos(): void {
  for (const entry of pool) entry.destroy();
}

export interface WebLivePlaybackOptions {
  container: HTMLElement;
  playlist: ProviderSource | null | undefined;
  channel: { id: string; url?: string };
  preference: EnginePreference;
  fullscreen: boolean;
  reliability?: ReliabilityInput | null;
  onStats(stats: LiveStreamStats): void;
  onLoading(loading: boolean): void;
  onError(message: string | null): void;
  onReady(): void;
  onPreferenceSwitch(preference: EnginePreference): void;
}

function levelStats(level: Level | undefined): LiveStreamStats {
  if (!level) return {};
  const stats: LiveStreamStats = {};
  if (level.width && level.height) stats.resolution = `${level.width}×${level.height}`;
  if (level.bitrate) stats.bitrateKbps = Math.round(level.bitrate / 1000);
  const codecs = [level.videoCodec, level.audioCodec].filter(Boolean).join(" / ");
  if (codecs) stats.codecs = codecs;
  return stats;
}

/** Runs one web playback of a live channel in the pooled element; answers its clean-up. */
export function startWebLivePlayback(options: WebLivePlaybackOptions): () => void {
  const { container, playlist, channel, preference, fullscreen, onStats, onLoading, onError, onReady } = options;
  const entry = getPooledVideo(0);
  const { video } = entry;
  const token = entry.attach(container);
  let networkErrors = 0;
  let mediaErrors = 0;
  let appendErrors = 0;
  let stopped = false;

  const url = buildLiveStreamUrl(playlist, channel.id, channel.url);
  if (!url) {
    onLoading(false);
    onError("No stream URL");
    entry.release(token, 0);
    return () => {};
  }

  const native = useNativeHls(preference, video);
  const hlsSupported = Hls.isSupported();
  const attempt = options.reliability ? entry.beginReliability(options.reliability, native ? "native-hls" : "hlsjs") : null;
  const degradedTimer = setTimeout(() => attempt?.markStartupDegraded(), START_DEGRADED_MS);
  const failedTimer = setTimeout(() => attempt?.markStartupFailed(), START_FAILED_MS);
  const clearTimers = () => {
    clearTimeout(degradedTimer);
    clearTimeout(failedTimer);
  };

  onLoading(true);
  onError(null);
  video.preload = fullscreen ? "auto" : "metadata";
  onStats({});

  const reportSize = () => {
    if (video.videoWidth > 0 && video.videoHeight > 0) onStats({ resolution: `${video.videoWidth}×${video.videoHeight}` });
  };
  const play = () => void video.play()?.catch(() => {});
  const fail = (message: string, code: string, destroy: boolean) => {
    attempt?.markError(code);
    entry.finishReliability("fatal-error");
    if (destroy) entry.destroy();
    onLoading(false);
    onError(message);
  };

  const listeners: [string, () => void][] = [
    [
      "canplay",
      () => {
        onLoading(false);
        onError(null);
        reportSize();
        onReady();
        play();
      },
    ],
    [
      "playing",
      () => {
        clearTimers();
        onLoading(false);
        onError(null);
        attempt?.markFirstFrame();
        attempt?.noteBufferEnd();
        reportSize();
        onReady();
      },
    ],
    ["waiting", () => attempt?.noteBufferStart()],
    ["stalled", () => attempt?.noteBufferStart()],
    ["ended", () => fail("Live stream ended unexpectedly.", "network", true)],
    ["loadedmetadata", reportSize],
    ["resize", reportSize],
  ];

  let nativeErrorSeen = false;
  if (native) {
    listeners.push([
      "error",
      () => {
        if (nativeErrorSeen || stopped) return;
        nativeErrorSeen = true;
        if (preference === "auto" && hlsSupported) {
          attempt?.markRetry("media");
          onError(null);
          options.onPreferenceSwitch("hlsjs");
        } else {
          attempt?.markError("media");
          entry.finishReliability("fatal-error");
          onLoading(false);
          onError("Failed to load stream");
        }
      },
    ]);
  }
  for (const [name, handler] of listeners) video.addEventListener(name, handler);

  let detachHls = () => {};
  if (native) {
    entry.load(url, "native");
  } else if (hlsSupported) {
    entry.load(url, "hlsjs", liveHlsConfig(fullscreen));
    const hls = entry.hls;
    if (hls) {
      const onLoaded = () => {
        networkErrors = 0;
        mediaErrors = 0;
        onError(null);
      };
      const onManifest = () => {
        onLoaded();
        reportSize();
        onStats(levelStats(hls.levels[hls.currentLevel]));
        onReady();
        play();
      };
      const onSwitched = (_: unknown, data: { level: number }) => {
        onStats(levelStats(hls.levels[data.level]));
        reportSize();
      };
      const onHlsError = (_: unknown, data: ErrorData) => {
        if (stopped) return;
        if (data.details === Hls.ErrorDetails.BUFFER_APPEND_ERROR && canPlayHlsNatively(video) && preference !== "hlsjs" && !isAndroid()) {
          appendErrors += 1;
          if (appendErrors >= BUFFER_APPEND_SWITCH) {
            options.onPreferenceSwitch("native");
            return;
          }
        }
        if (!data.fatal) return;
        if (data.type === Hls.ErrorTypes.NETWORK_ERROR) {
          networkErrors += 1;
          attempt?.markRetry("network");
          hls.startLoad();
          if (networkErrors > MAX_NETWORK_RETRIES) {
            fail(`Stream interrupted. Reconnecting failed (${data.details}).`, "network", false);
          }
        } else if (data.type === Hls.ErrorTypes.MEDIA_ERROR) {
          mediaErrors += 1;
          attempt?.markRetry("media");
          if (mediaErrors > MAX_MEDIA_RECOVERIES) fail("Preview cannot decode this channel format.", "media", true);
          else hls.recoverMediaError();
        } else {
          fail(`Stream error: ${data.details}`, "format", true);
        }
      };
      hls.on(Hls.Events.MANIFEST_PARSED, onManifest);
      hls.on(Hls.Events.LEVEL_LOADED, onLoaded);
      hls.on(Hls.Events.FRAG_LOADED, onLoaded);
      hls.on(Hls.Events.LEVEL_SWITCHED, onSwitched);
      hls.on(Hls.Events.ERROR, onHlsError);
      detachHls = () => {
        hls.off(Hls.Events.MANIFEST_PARSED, onManifest);
        hls.off(Hls.Events.LEVEL_LOADED, onLoaded);
        hls.off(Hls.Events.FRAG_LOADED, onLoaded);
        hls.off(Hls.Events.LEVEL_SWITCHED, onSwitched);
        hls.off(Hls.Events.ERROR, onHlsError);
      };
    }
  } else {
    onLoading(false);
    onError("HLS playback not supported");
  }

  if (video.readyState >= HTMLMediaElement.HAVE_CURRENT_DATA && entry.src === url) {
    listeners.find(([name]) => name === "playing")![1]();
  }

  return () => {
    stopped = true;
    for (const [name, handler] of listeners) video.removeEventListener(name, handler);
    detachHls();
    clearTimers();
    entry.release(token, fullscreen ? POOL_RELEASE_FULLSCREEN_MS : POOL_RELEASE_MS);
  };
}
