import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { isFireTv } from "../native/platform.ts";
import { joinClassNames } from "../ui/index.ts";
import type { ProviderSource } from "../sources/providerAdapter.ts";
import { buildLiveStreamUrl } from "./buildLiveStreamUrl.ts";
import { ChannelLogo } from "./ChannelLogo.tsx";
import { resolveChannelLogo } from "./channelLogos.ts";
import {
  LIVE_ACTION_EVENT,
  LIVE_PLAYBACK_EVENT,
  getNativeLiveDriver,
  isPreviewCapableDriver,
  reliabilityEngineOf,
  type NativeLiveAction,
  type NativeLiveSurfaceBounds,
  type NativeLiveTelemetryEvent,
} from "./nativeLiveDriver.ts";
import { beginNativeAttempt, followNativeTelemetry, type NativeAttempt } from "./nativeAttempt.ts";
import { useNativeSurfaceTransparency } from "./nativeLiveHooks.ts";
import type { ReliabilityInput } from "./reliabilityRecords.ts";
import {
  START_FAILED_MS,
  destroyPooledVideos,
  readPlaybackEnginePreference,
  startWebLivePlayback,
  type EnginePreference,
  type LiveStreamStats,
} from "./webPlayback.ts";

// One live channel in a rectangle of the page: drawn by the native player in a window kept
// exactly under the rectangle where the platform previews natively, else played in the web view.

const BOUNDS_SYNC_MS = 250;
const MODAL_SELECTOR = '[role="dialog"][aria-modal="true"]';

// One deferred stop for every preview and the fullscreen player: the next preview (or the full
// screen) cancels it, so moving from channel to channel never tears the native player down.
let deferredPreviewStop: ReturnType<typeof setTimeout> | null = null;

export function cancelDeferredPreviewStop(): void {
  if (deferredPreviewStop) clearTimeout(deferredPreviewStop);
  deferredPreviewStop = null;
}

function scheduleDeferredPreviewStop(stop: () => void): void {
  cancelDeferredPreviewStop();
  deferredPreviewStop = setTimeout(() => {
    deferredPreviewStop = null;
    stop();
  }, 0);
}

export function useModalDialogOpen(): boolean {
  const [open, setOpen] = useState(() => typeof document !== "undefined" && Boolean(document.querySelector(MODAL_SELECTOR)));
  useEffect(() => {
    const check = () => setOpen(Boolean(document.querySelector(MODAL_SELECTOR)));
    const observer = new MutationObserver(check);
    observer.observe(document.body, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ["role", "aria-modal", "data-preview-blocking-overlay"],
    });
    check();
    return () => observer.disconnect();
  }, []);
  return open;
}

export interface PreviewChannelInput {
  id: string;
  name?: string;
  url?: string;
  streamIcon?: string;
}

export interface ChannelPreviewProps {
  playlist: ProviderSource | null | undefined;
  channel: PreviewChannelInput;
  onClose(): void;
  onOpenFullscreen?: () => void;
  fullscreen?: boolean;
  suspended?: boolean;
  pauseNativePreviewSync?: boolean;
  disableNativeFullscreen?: boolean;
  onStreamStatsChange?: (stats: LiveStreamStats) => void;
  onStreamReady?: () => void;
}

function viewportSize(): { width: number; height: number } {
  const visual = window.visualViewport;
  if (visual && visual.width && visual.height) return { width: visual.width, height: visual.height };
  const root = document.documentElement;
  if (root?.clientWidth && root.clientHeight) return { width: root.clientWidth, height: root.clientHeight };
  return { width: window.innerWidth, height: window.innerHeight };
}

function boundsOf(element: Element): NativeLiveSurfaceBounds {
  const rect = element.getBoundingClientRect();
  const viewport = viewportSize();
  return {
    x: Math.round(rect.left),
    y: Math.round(rect.top),
    width: Math.round(rect.width),
    height: Math.round(rect.height),
    viewportWidth: Math.round(viewport.width),
    viewportHeight: Math.round(viewport.height),
  };
}

export function ChannelPreview(props: ChannelPreviewProps) {
  const {
    playlist,
    channel,
    onClose,
    onOpenFullscreen,
    fullscreen = false,
    suspended = false,
    pauseNativePreviewSync = false,
    disableNativeFullscreen = false,
  } = props;
  const driver = getNativeLiveDriver();
  const boxRef = useRef<HTMLDivElement>(null);
  const videoRef = useRef<HTMLDivElement>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [nativeActive, setNativeActive] = useState(false);
  const [preference, setPreference] = useState<EnginePreference>(readPlaybackEnginePreference);
  const attemptIdRef = useRef<string | undefined>(undefined);
  const nativeAttempt = useRef<NativeAttempt | null>(null);
  const modalOpen = useModalDialogOpen();
  const blocked = suspended || modalOpen;

  const latest = useRef(props);
  latest.current = props;

  const nativePreview = !fullscreen && typeof driver.previewLive === "function";
  const nativeFullscreen = fullscreen && !disableNativeFullscreen && driver.canPlayLive();
  const playlistId = playlist?.id ? String(playlist.id) : "";
  const reliability = useMemo<ReliabilityInput | null>(
    () =>
      playlistId
        ? { playlistId, type: "live", itemId: channel.id, attemptKind: fullscreen ? "fullscreen" : "preview" }
        : null,
    [playlistId, channel.id, fullscreen],
  );

  // Ready is reported once per playlist, channel and URL.
  const readyKey = useRef("");
  const reportReady = useCallback(() => {
    const key = `${playlistId}\n${channel.id}\n${channel.url ?? ""}`;
    if (readyKey.current === key) return;
    readyKey.current = key;
    latest.current.onStreamReady?.();
  }, [playlistId, channel.id, channel.url]);

  const reportStats = useCallback((stats: LiveStreamStats) => {
    if (stats.resolution !== undefined || stats.bitrateKbps !== undefined || stats.codecs !== undefined)
      latest.current.onStreamStatsChange?.(stats);
  }, []);

  // Native preview.
  const previewCapable = isPreviewCapableDriver(driver);
  const wasBlocked = useRef(blocked);
  useEffect(() => {
    setNativeActive(false);
    const becameBlocked = blocked && !wasBlocked.current;
    wasBlocked.current = blocked;
    if (becameBlocked && nativePreview) void driver.stopPreview?.();
    if (!nativePreview || blocked || pauseNativePreviewSync) return;
    cancelDeferredPreviewStop();
    const element = boxRef.current;
    if (!element) return;
    const desktop = driver.id === "windows-libmpv";
    const url = desktop ? buildLiveStreamUrl(playlist, channel.id, channel.url, "ts") : buildLiveStreamUrl(playlist, channel.id, channel.url);
    if (!url) return;
    const defaultUrl = buildLiveStreamUrl(playlist, channel.id, channel.url);
    const fallbackUrl = desktop && defaultUrl && defaultUrl !== url ? defaultUrl : undefined;

    destroyPooledVideos();
    setLoading(false);
    setError(null);
    let attempt: NativeAttempt | null = beginNativeAttempt(
      reliability && { ...reliability, engine: reliabilityEngineOf(driver) },
      START_FAILED_MS,
    );
    nativeAttempt.current = attempt;
    attemptIdRef.current = undefined;

    let current = true;
    let lastBounds = "";
    const sync = (force: boolean) => {
      const bounds = boundsOf(element);
      const text = JSON.stringify(bounds);
      if (!force && text === lastBounds) return;
      lastBounds = text;
      const request = {
        url,
        ...(fallbackUrl ? { fallbackUrl } : {}),
        title: channel.name ?? "",
        ...(resolveChannelLogo(channel.name, channel.streamIcon) ? { poster: resolveChannelLogo(channel.name, channel.streamIcon) } : {}),
        channelId: channel.id,
        ...(playlistId ? { playlistId } : {}),
        bounds,
      };
      const answer = driver.previewLiveAttempt
        ? driver.previewLiveAttempt(request)
        : driver.previewLive!(request).then((ok) => ({ ok, attemptId: undefined as string | undefined }));
      void answer.then((result) => {
        if (!current) return;
        attemptIdRef.current = result.attemptId;
        if (result.ok) {
          setNativeActive(true);
          reportReady();
        } else {
          attempt?.clearTimers();
          void attempt?.record?.finish("close");
          attempt = null;
          nativeAttempt.current = null;
        }
      });
    };
    sync(true);
    const timer = setInterval(() => sync(false), BOUNDS_SYNC_MS);
    const onMove = () => sync(false);
    window.addEventListener("resize", onMove);
    window.addEventListener("scroll", onMove, true);
    return () => {
      current = false;
      clearInterval(timer);
      window.removeEventListener("resize", onMove);
      window.removeEventListener("scroll", onMove, true);
      attempt?.clearTimers();
      void attempt?.record?.finish("channel-switch");
      nativeAttempt.current = null;
      if (previewCapable) scheduleDeferredPreviewStop(() => void driver.stopPreview?.());
      else void driver.stopPreview?.();
    };
    // The channel's URL and logo are read when a preview starts; a new preview starts with them.
  }, [playlist, channel.id, channel.url, reliability, blocked, pauseNativePreviewSync, nativePreview]);

  // Native actions and telemetry while a native preview runs.
  useEffect(() => {
    if (!nativePreview) return;
    const onAction = (event: Event) => {
      const action = (event as CustomEvent<NativeLiveAction>).detail;
      if (action?.action !== "fullscreen") return;
      if (action.attemptId && attemptIdRef.current && action.attemptId !== attemptIdRef.current) return;
      latest.current.onOpenFullscreen?.();
    };
    const onTelemetry = (event: Event) =>
      followNativeTelemetry((event as CustomEvent<NativeLiveTelemetryEvent>).detail, {
        playlistId,
        channelId: channel.id,
        attemptId: () => attemptIdRef.current,
        compareKnownIdsOnly: true,
        attempt: () => nativeAttempt.current,
        forget: () => {
          nativeAttempt.current = null;
        },
      });
    window.addEventListener(LIVE_ACTION_EVENT, onAction);
    window.addEventListener(LIVE_PLAYBACK_EVENT, onTelemetry);
    return () => {
      window.removeEventListener(LIVE_ACTION_EVENT, onAction);
      window.removeEventListener(LIVE_PLAYBACK_EVENT, onTelemetry);
    };
  }, [nativePreview, playlistId, channel.id]);

  // Web playback.
  useEffect(() => {
    const container = videoRef.current;
    if (!container || nativePreview || nativeFullscreen) return;
    return startWebLivePlayback({
      container,
      playlist,
      channel,
      preference,
      fullscreen,
      reliability,
      onStats: reportStats,
      onLoading: setLoading,
      onError: setError,
      onReady: reportReady,
      onPreferenceSwitch: setPreference,
    });
    // The channel's name and logo do not change what plays.
  }, [playlist, channel.id, channel.url, preference, fullscreen, reliability, nativePreview, nativeFullscreen]);

  useNativeSurfaceTransparency(nativeActive && previewCapable ? "preview" : null, boxRef.current);

  const name = channel.name ?? "";
  const opensFullscreen = !fullscreen && Boolean(onOpenFullscreen);
  const open = () => onOpenFullscreen?.();
  const logo = resolveChannelLogo(channel.name, channel.streamIcon);
  return (
    <div
      ref={boxRef}
      role={opensFullscreen ? "button" : undefined}
      tabIndex={opensFullscreen ? 0 : undefined}
      aria-label={opensFullscreen ? `Open ${name} full screen` : undefined}
      className={joinClassNames(
        "relative h-full w-full overflow-hidden",
        nativeActive ? "bg-transparent" : "bg-black",
        !fullscreen && !isFireTv() && "rounded-lg",
      )}
      onClick={
        opensFullscreen
          ? (e: MouseEvent) => {
              if ((e.target as HTMLElement).closest("button")) return;
              open();
            }
          : undefined
      }
      onKeyDown={
        opensFullscreen
          ? (e: KeyboardEvent) => {
              if (e.target !== e.currentTarget || (e.key !== "Enter" && e.key !== " ")) return;
              e.preventDefault();
              open();
            }
          : undefined
      }
    >
      <div ref={videoRef} className="absolute inset-0" />
      {loading && !error ? (
        <p className="absolute inset-0 flex animate-pulse items-center justify-center text-sm text-zinc-300">{`Loading ${name}…`}</p>
      ) : null}
      {error ? (
        <div className="absolute inset-0 flex flex-col items-center justify-center gap-3 bg-black/80 p-4 text-center">
          <p className="text-sm text-red-400">{error}</p>
          <button type="button" className="focusable rounded-md bg-white/10 px-3 py-1.5 text-sm text-white" onClick={onClose}>
            Close preview
          </button>
        </div>
      ) : null}
      {!fullscreen ? (
        <div className="channel-preview-label absolute bottom-0 left-0 right-0 flex items-center gap-2 bg-gradient-to-t from-black/80 to-transparent p-2">
          <ChannelLogo name={channel.name} src={logo} className="h-6 w-6 shrink-0 text-[9px] text-zinc-300" />
          <span className="truncate text-sm text-white">{name}</span>
        </div>
      ) : null}
    </div>
  );
}
