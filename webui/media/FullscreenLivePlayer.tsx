import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { isAndroidTv } from "../native/platform.ts";
import { joinClassNames } from "../ui/index.ts";
import type { ProviderSource } from "../sources/providerAdapter.ts";
import { BroadcastOverlay, type OverlayMenu, type OverlayProgram } from "./BroadcastOverlay.tsx";
import { buildLiveStreamUrl } from "./buildLiveStreamUrl.ts";
import { ChannelPreview, cancelDeferredPreviewStop } from "./ChannelPreview.tsx";
import { resolveChannelLogo } from "./channelLogos.ts";
import type { ChannelHistoryEntry } from "./liveCatalogue.ts";
import type { LiveControlsStore, NativeLiveControlsState } from "./liveControlsStore.ts";
import { programTimeRange, scrollIntoViewNearest } from "./liveText.ts";
import {
  LIVE_ACTION_EVENT,
  LIVE_PLAYBACK_EVENT,
  getNativeLiveDriver,
  isAppleLiveDriver,
  isPreviewCapableDriver,
  reliabilityEngineOf,
  type LivePlayResult,
  type NativeLiveAction,
  type NativeLiveDriver,
  type NativeLivePlaybackRequest,
  type NativeLiveTelemetryEvent,
} from "./nativeLiveDriver.ts";
import { useNativeSurfaceTransparency } from "./nativeLiveHooks.ts";
import { beginNativeAttempt, followNativeTelemetry, type NativeAttempt } from "./nativeAttempt.ts";
import {
  NATIVE_FULLSCREEN_START_TIMEOUT_MS,
  START_FAILED_MS,
  destroyPooledVideos,
  mergeStreamStats,
  type LiveStreamStats,
} from "./webPlayback.ts";

// A live channel full screen with the broadcast overlay on top: through the platform's native
// player where there is one (which draws its own controls), else, or when it fails, through the
// channel preview filling the screen.

const OVERLAY_HIDE_MS = 5000;
const HISTORY_SENT = 20;

export interface FullscreenLivePlayerProps {
  playlist?: ProviderSource | null;
  channel: { id: string; name?: string; streamIcon?: string; url?: string };
  currentProgram?: OverlayProgram | null;
  nextProgram?: OverlayProgram | null;
  onBackToBar(): void;
  isFavorite?: boolean;
  onToggleFavorite?: () => void;
  history?: ChannelHistoryEntry[];
  onHistorySelect(playlistId: string, entry: ChannelHistoryEntry): void;
  onClearHistory(): void;
  renderPlayer?: boolean;
  autoShowChannelInfo?: boolean;
  showOverlaySignal?: unknown;
  liveControlsOverride?: LiveControlsStore;
}

interface Playback {
  driver: NativeLiveDriver;
  stopped: boolean;
  generation: number;
}

function useControls(store: LiveControlsStore): NativeLiveControlsState {
  const cache = useRef<NativeLiveControlsState>(store.getSnapshot());
  const subscribe = useCallback(
    (notify: () => void) =>
      store.subscribe((state) => {
        cache.current = state;
        notify();
      }),
    [store],
  );
  return useSyncExternalStore(subscribe, () => cache.current);
}

export function FullscreenLivePlayer(props: FullscreenLivePlayerProps) {
  const {
    playlist,
    channel,
    currentProgram,
    nextProgram,
    isFavorite = false,
    onToggleFavorite,
    history = [],
    renderPlayer = true,
    autoShowChannelInfo = false,
    showOverlaySignal,
  } = props;
  const driver = getNativeLiveDriver();
  const store = props.liveControlsOverride ?? driver.liveControls;
  const controls = useControls(store);
  const desktop = driver.id === "windows-libmpv";
  const previewCapable = isPreviewCapableDriver(driver);
  const startTimeout = desktop ? NATIVE_FULLSCREEN_START_TIMEOUT_MS : START_FAILED_MS;

  const [visible, setVisible] = useState(true);
  const [menu, setMenu] = useState<OverlayMenu>("main");
  const [stats, setStats] = useState<LiveStreamStats>({});
  const [nativePlaying, setNativePlaying] = useState(false);
  const [nativeStarting, setNativeStarting] = useState(false);
  const [nativeFallback, setNativeFallback] = useState(false);

  const latest = useRef(props);
  latest.current = props;
  const playback = useRef<Playback | null>(null);
  const generation = useRef(0);
  const lastPlayKey = useRef<string | null>(null);
  const lastSent = useRef<string | null>(null);
  const attemptId = useRef<string | undefined>(undefined);
  const reliability = useRef<NativeAttempt | null>(null);
  const handedOver = useRef(false);
  const mounted = useRef(true);
  const focusGuide = useRef(autoShowChannelInfo);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  const nativePlayingNow = useRef(nativePlaying);
  nativePlayingNow.current = nativePlaying;

  const playlistId = playlist?.id ? String(playlist.id) : "";

  const request = useMemo<NativeLivePlaybackRequest | null>(() => {
    const url = desktop ? buildLiveStreamUrl(playlist, channel.id, channel.url, "ts") : buildLiveStreamUrl(playlist, channel.id, channel.url);
    if (!url) return null;
    const defaultUrl = buildLiveStreamUrl(playlist, channel.id, channel.url);
    const r: NativeLivePlaybackRequest = { url, title: channel.name ?? "", mode: "fullscreen" };
    if (desktop && defaultUrl && defaultUrl !== url) r.fallbackUrl = defaultUrl;
    if (currentProgram?.title) r.subtitle = currentProgram.title;
    const poster = resolveChannelLogo(channel.name, channel.streamIcon);
    if (poster) r.poster = poster;
    r.channelId = channel.id;
    if (playlistId) r.playlistId = playlistId;
    if (channel.name) r.channelName = channel.name;
    if (currentProgram) {
      r.programTitle = currentProgram.title;
      if (currentProgram.description) r.programDescription = currentProgram.description;
      r.programTime = programTimeRange(currentProgram);
      r.programStart = currentProgram.start;
      r.programStop = currentProgram.stop;
    }
    if (nextProgram) {
      r.nextProgramTitle = nextProgram.title;
      if (nextProgram.description) r.nextProgramDescription = nextProgram.description;
      r.nextProgramTime = programTimeRange(nextProgram);
      r.nextProgramStart = nextProgram.start;
      r.nextProgramStop = nextProgram.stop;
    }
    r.isFavorite = isFavorite;
    r.canToggleFavorite = Boolean(onToggleFavorite);
    r.showChannelInfo = autoShowChannelInfo;
    r.history = history.slice(0, HISTORY_SENT).map((e) => ({
      playlistId: e.playlistId,
      channelId: e.channelId,
      name: e.name,
      ...(e.number ? { number: e.number } : {}),
      ...(e.streamIcon ? { streamIcon: e.streamIcon } : {}),
    }));
    return r;
  }, [desktop, playlist, channel, currentProgram, nextProgram, isFavorite, onToggleFavorite, autoShowChannelInfo, history, playlistId]);
  const requestText = request ? JSON.stringify(request) : "";
  const requestRef = useRef(request);
  requestRef.current = request;

  // Overlay visibility.
  const show = useCallback(() => {
    setVisible(true);
    if (hideTimer.current) clearTimeout(hideTimer.current);
    hideTimer.current = setTimeout(() => {
      hideTimer.current = null;
      setVisible(false);
      setMenu("main");
    }, OVERLAY_HIDE_MS);
  }, []);
  const hide = useCallback(() => {
    if (hideTimer.current) clearTimeout(hideTimer.current);
    hideTimer.current = null;
    setMenu("main");
    setVisible(false);
  }, []);
  const visibleRef = useRef(visible);
  visibleRef.current = visible;
  const menuRef = useRef(menu);
  menuRef.current = menu;
  const menuBack = useCallback(() => {
    const current = menuRef.current;
    if (current === "main") {
      hide();
      return;
    }
    setMenu(current === "tools" ? "main" : "tools");
    show();
  }, [hide, show]);

  const stopNative = useCallback(() => {
    generation.current++;
    const running = playback.current;
    if (running && !running.stopped) {
      running.stopped = true;
      playback.current = null;
      void running.driver.stopLive();
    }
  }, []);

  const leave = useCallback(() => {
    if (previewCapable) handedOver.current = true;
    else stopNative();
    latest.current.onBackToBar();
  }, [previewCapable, stopNative]);

  const fallBack = useCallback(() => {
    stopNative();
    setNativePlaying(false);
    setNativeStarting(false);
    setNativeFallback(true);
  }, [stopNative]);

  // Native playback of the channel.
  useEffect(() => {
    const r = requestRef.current;
    if (!driver.canPlayLive() || !r) return;
    cancelDeferredPreviewStop();
    const playKey = `${playlistId}:${channel.id}:${r.url}`;
    if (playKey === lastPlayKey.current) return;
    const running = playback.current;
    if (running && !running.stopped && nativePlayingNow.current && driver.updateLive) {
      if (isAppleLiveDriver(driver)) stopNative();
      else {
        lastPlayKey.current = playKey;
        return;
      }
    }
    lastPlayKey.current = playKey;
    destroyPooledVideos();
    const mine: Playback = { driver, stopped: false, generation: ++generation.current };
    playback.current = mine;
    let cancelled = false;
    const live = () => !cancelled && playback.current === mine && generation.current === mine.generation && reliability.current === attempt;
    const attempt = beginNativeAttempt(
      playlistId
        ? { playlistId, type: "live", itemId: channel.id, attemptKind: "fullscreen", engine: reliabilityEngineOf(driver) }
        : null,
      startTimeout,
      live,
    );
    reliability.current = attempt;
    attemptId.current = undefined;
    setNativeStarting(true);
    let raceTimer: ReturnType<typeof setTimeout> | undefined;
    const timeout = new Promise<LivePlayResult>((resolve) => {
      raceTimer = setTimeout(() => resolve({ ok: false }), startTimeout);
    });
    const start = driver.playLiveAttempt(r).catch((): LivePlayResult => ({ ok: false }));
    void Promise.race([start, timeout]).then((result) => {
      clearTimeout(raceTimer);
      if (cancelled || playback.current !== mine || generation.current !== mine.generation) return;
      if (!result.ok) {
        attempt.clearTimers();
        stopNative();
        void attempt.record?.finish("close");
        setNativePlaying(false);
        setNativeStarting(false);
        setNativeFallback(true);
        return;
      }
      lastSent.current = JSON.stringify(requestRef.current);
      setNativePlaying(true);
      setNativeStarting(false);
      setNativeFallback(false);
      attemptId.current = result.attemptId;
    });
    return () => {
      cancelled = true;
      clearTimeout(raceTimer);
      attempt.clearTimers();
      if (!driver.updateLive && !handedOver.current) stopNative();
      void attempt.record?.finish("channel-switch");
    };
    // The request's other fields go out as updates below.
  }, [driver, playlistId, playlist?.url, playlist?.type, playlist?.username, playlist?.password, channel.id, channel.url]);

  // Updates while native playback runs.
  useEffect(() => {
    if (!nativePlaying || !request || !driver.updateLive || requestText === lastSent.current) return;
    lastSent.current = requestText;
    void driver.updateLive(request);
  }, [requestText, nativePlaying]);

  // A new channel, or a request from outside, starts with the overlay shown.
  const firstReset = useRef(true);
  useEffect(() => {
    if (!firstReset.current) {
      setStats({});
      setNativePlaying(false);
      setNativeStarting(false);
      setNativeFallback(false);
      lastPlayKey.current = null;
    }
    firstReset.current = false;
    setMenu("main");
    focusGuide.current = autoShowChannelInfo;
    show();
  }, [channel.id, showOverlaySignal]);

  useEffect(() => {
    if (!visible || !focusGuide.current) return;
    focusGuide.current = false;
    const guide = boxRef.current?.querySelector<HTMLElement>('[data-testid="fullscreen-back-button"]');
    guide?.focus();
    scrollIntoViewNearest(guide);
  }, [visible]);

  // Mounting and removal.
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (hideTimer.current) clearTimeout(hideTimer.current);
      setTimeout(() => {
        if (!mounted.current && !handedOver.current) stopNative();
      }, 0);
    };
  }, [stopNative]);

  // Native telemetry.
  useEffect(() => {
    const onTelemetry = (event: Event) =>
      followNativeTelemetry((event as CustomEvent<NativeLiveTelemetryEvent>).detail, {
        playlistId,
        channelId: channel.id,
        attemptId: () => attemptId.current,
        attempt: () => reliability.current,
        forget: () => {
          reliability.current = null;
        },
        onEnd: () => {
          if (desktop) fallBack();
        },
      });
    window.addEventListener(LIVE_PLAYBACK_EVENT, onTelemetry);
    return () => window.removeEventListener(LIVE_PLAYBACK_EVENT, onTelemetry);
  }, [playlistId, channel.id, desktop, fallBack]);

  // Native user actions.
  useEffect(() => {
    const onAction = (event: Event) => {
      const a = (event as CustomEvent<NativeLiveAction>).detail;
      if (!a?.action) return;
      if (a.attemptId && a.attemptId !== attemptId.current) {
        if (a.sourceChannelId !== channel.id || (a.sourcePlaylistId && a.sourcePlaylistId !== playlistId)) return;
        attemptId.current = a.attemptId;
      }
      const p = latest.current;
      switch (a.action) {
        case "back":
          if (visibleRef.current) menuBack();
          else leave();
          break;
        case "guide":
          leave();
          break;
        case "toggle-favorite":
          p.onToggleFavorite?.();
          break;
        case "clear-history":
          p.onClearHistory();
          hide();
          break;
        case "history-select": {
          const entry = (p.history ?? []).slice(0, HISTORY_SENT).find((e) => e.playlistId === a.playlistId && e.channelId === a.channelId);
          if (entry) p.onHistorySelect(entry.playlistId, entry);
          hide();
          break;
        }
        case "select-audio-track":
          if (a.attemptId && a.trackId) void store.selectAudioTrack(a.trackId, a.attemptId);
          break;
        case "select-text-track":
          if (a.attemptId) void store.selectTextTrack(a.trackId ?? null, a.attemptId);
          break;
      }
    };
    window.addEventListener(LIVE_ACTION_EVENT, onAction);
    return () => window.removeEventListener(LIVE_ACTION_EVENT, onAction);
  }, [channel.id, playlistId, leave, menuBack, hide, store]);

  // Hooks a host calls, and the host's dismissal of the overlay.
  useEffect(() => {
    const w = window as unknown as Record<string, unknown>;
    const hooks: Record<string, unknown> = {
      __orvaneHandleNativeBack: () => {
        if (visibleRef.current) menuBack();
        else leave();
        return true;
      },
      __orvaneFullscreenBack: () => leave(),
      __orvaneFullscreenHistorySelect: (pid: string, cid: string) => {
        const entry = (latest.current.history ?? []).find((e) => e.playlistId === pid && e.channelId === cid);
        if (entry) latest.current.onHistorySelect(entry.playlistId, entry);
      },
      __orvaneFullscreenToggleFavorite: () => latest.current.onToggleFavorite?.(),
      __orvaneFullscreenClearHistory: () => latest.current.onClearHistory(),
    };
    Object.assign(w, hooks);
    window.addEventListener("orvane-native-overlay-dismissed", hide);
    return () => {
      for (const [name, hook] of Object.entries(hooks)) if (w[name] === hook) delete w[name];
      window.removeEventListener("orvane-native-overlay-dismissed", hide);
    };
  }, [leave, menuBack, hide]);

  // Keys, in the capture phase.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const stop = () => {
        event.preventDefault();
        event.stopPropagation();
      };
      if (event.key === "Escape" || event.key === "Backspace" || event.key === "Back") {
        stop();
        if (visibleRef.current) menuBack();
        else leave();
        return;
      }
      if (!visibleRef.current) {
        if (event.key === "Enter") {
          stop();
          focusGuide.current = true;
          setMenu("main");
          show();
        }
        return;
      }
      const box = boxRef.current;
      const focused = document.activeElement as HTMLElement | null;
      if ((event.key === "ArrowLeft" || event.key === "ArrowRight") && focused?.hasAttribute("data-overlay-action") && box?.contains(focused)) {
        stop();
        const buttons = [...box.querySelectorAll<HTMLButtonElement>("button[data-overlay-action]:not(:disabled)")];
        const index = buttons.indexOf(focused as HTMLButtonElement);
        const next = buttons[(index + (event.key === "ArrowRight" ? 1 : -1) + buttons.length) % buttons.length];
        next?.focus();
        scrollIntoViewNearest(next);
        show();
        return;
      }
      if (event.key === "Enter") {
        stop();
        if (focused && box?.contains(focused)) focused.click();
        else show();
        return;
      }
      show();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [leave, menuBack, show]);

  // A click outside the overlay box hides it, or shows it when hidden. A mouse reaches the place
  // it clicks by moving there, and that move already showed the overlay: the click that follows
  // keeps it up rather than hiding it again at once.
  const shownByMove = useRef(false);
  const onPointer = (event: React.MouseEvent) => {
    if (isAndroidTv()) return;
    if (boxRef.current?.contains(event.target as Node)) return;
    if (visibleRef.current && !shownByMove.current) hide();
    else {
      if (!visibleRef.current) setMenu("main");
      show();
    }
    shownByMove.current = false;
  };

  // Moving the mouse over the picture shows the overlay as a click does, and keeps it up while it
  // moves. The web view also sends a move when what lies under a resting pointer changes, so
  // only a move to another place counts.
  const lastPointer = useRef<{ x: number; y: number } | null>(null);
  const onPointerMove = (event: React.MouseEvent) => {
    if (isAndroidTv()) return;
    const last = lastPointer.current;
    lastPointer.current = { x: event.clientX, y: event.clientY };
    if (!last || (last.x === event.clientX && last.y === event.clientY)) return;
    if (!visibleRef.current) {
      setMenu("main");
      shownByMove.current = true;
    }
    show();
  };

  const nativeActive = nativePlaying || nativeStarting;
  useNativeSurfaceTransparency(renderPlayer && nativeActive && previewCapable ? "fullscreen" : null);
  const transparent = nativeActive || previewCapable;
  const pictureInPicture = store.pictureInPicture ?? driver.pictureInPicture;

  return (
    <div
      className={joinClassNames(
        "fixed inset-0 z-[1000]",
        renderPlayer ? (transparent ? "bg-transparent" : "bg-black") : "bg-transparent",
        !renderPlayer && isAndroidTv() && "pointer-events-none",
      )}
      onClick={onPointer}
      onMouseMove={onPointerMove}
    >
      {renderPlayer && !nativeActive ? (
        <ChannelPreview
          playlist={playlist}
          channel={channel}
          fullscreen
          onClose={leave}
          disableNativeFullscreen={nativeFallback}
          onStreamStatsChange={(next) => setStats((old) => mergeStreamStats(old, next))}
        />
      ) : null}
      <BroadcastOverlay
        playlistId={playlistId || null}
        channel={channel}
        currentProgram={currentProgram}
        nextProgram={nextProgram}
        isFavorite={isFavorite}
        onToggleFavorite={onToggleFavorite}
        history={history}
        onHistorySelect={props.onHistorySelect}
        onClearHistory={props.onClearHistory}
        controls={controls}
        store={store}
        pictureInPicture={pictureInPicture}
        stats={stats}
        visible={visible}
        menu={menu}
        onMenuChange={setMenu}
        onShow={show}
        onHide={hide}
        onMenuBack={menuBack}
        onGuide={leave}
        boxRef={boxRef}
      />
    </div>
  );
}
