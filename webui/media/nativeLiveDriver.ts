import { invoke, listen } from "../native/index.ts";
import { isDesktopShell, isIos, isMacos } from "../native/platform.ts";
import {
  LiveControlsStore,
  type LivePictureInPicture,
  type LivePictureInPictureState,
  type NativeLiveControlsUpdate,
} from "./liveControlsStore.ts";
import type { ReliabilityEngine } from "./reliabilityRecords.ts";
import { needsStreamProxy, prepareStreamProxy, releaseStreamProxy } from "./streamProxy.ts";

// The one way the live pages reach a native player: a driver per platform that plays, updates,
// previews and stops channels, owns the controls store of the current attempt, and relays the
// native telemetry and user actions as window events. The desktop shell of this build takes the
// Windows driver ("windows-libmpv"); a page without a native player gets the web fallback.

export const LIVE_PLAYBACK_EVENT = "orvane-native-live-playback";
export const LIVE_ACTION_EVENT = "orvane-native-live-action";
export const ANDROID_CONTROLS_EVENT = "orvane-native-live-controls";
const PREVIEW_STOP_DELAY_MS = 50;
const ACTION_POLL_MS = 50;

export type NativeLiveSurfaceMode = "preview" | "fullscreen";

export interface NativeLiveSurfaceBounds {
  x: number;
  y: number;
  width: number;
  height: number;
  viewportWidth: number;
  viewportHeight: number;
}

export interface NativeLiveHistoryItem {
  playlistId: string;
  channelId: string;
  name: string;
  number?: string;
  streamIcon?: string;
}

export interface NativeLivePlaybackRequest {
  url: string;
  fallbackUrl?: string;
  title: string;
  subtitle?: string;
  poster?: string;
  channelId?: string;
  playlistId?: string;
  channelName?: string;
  programTitle?: string;
  programDescription?: string;
  programTime?: string;
  programStart?: number;
  programStop?: number;
  nextProgramTitle?: string;
  nextProgramDescription?: string;
  nextProgramTime?: string;
  nextProgramStart?: number;
  nextProgramStop?: number;
  isFavorite?: boolean;
  canToggleFavorite?: boolean;
  showChannelInfo?: boolean;
  history?: NativeLiveHistoryItem[];
  bounds?: NativeLiveSurfaceBounds;
  mode?: NativeLiveSurfaceMode;
}

export interface NativeLiveTelemetryEvent {
  attemptId?: string;
  playlistId?: string;
  channelId?: string;
  engine: string;
  event: string;
  errorCode?: string;
  sourceKind?: string;
  fallbackReason?: string;
  clientElapsedMs?: number;
  workerElapsedMs?: number;
}

export interface NativeLiveAction {
  action: string;
  attemptId?: string;
  sourcePlaylistId?: string;
  sourceChannelId?: string;
  playlistId?: string;
  channelId?: string;
  trackId?: string | null;
}

export interface LivePlayResult {
  ok: boolean;
  attemptId?: string;
}

export type NativeLiveDriverId = "android-exoplayer" | "macos-avplayer" | "ios-avplayer" | "windows-libmpv" | "web-hls";

export interface NativeLiveDriver {
  id: NativeLiveDriverId;
  canPlayLive(): boolean;
  liveControls: LiveControlsStore;
  playLiveAttempt(request: NativeLivePlaybackRequest): Promise<LivePlayResult>;
  playLive(request: NativeLivePlaybackRequest): Promise<boolean>;
  updateLive?(request: NativeLivePlaybackRequest): Promise<void>;
  stopLive(): Promise<void>;
  previewLiveAttempt?(request: NativeLivePlaybackRequest): Promise<LivePlayResult>;
  previewLive?(request: NativeLivePlaybackRequest): Promise<boolean>;
  stopPreview?(): Promise<void>;
  pictureInPicture?: LivePictureInPicture;
}

// ---- Checks and replies -------------------------------------------------------------------------

export function isAllowedLiveUrl(url: unknown): boolean {
  if (typeof url !== "string" || url === "" || url !== url.trim()) return false;
  if (/\p{Cc}/u.test(url)) return false;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") return false;
  return parsed.hostname !== "" && parsed.username === "" && parsed.password === "";
}

function readValue(value: unknown): unknown {
  if (typeof value !== "string") return value;
  try {
    return JSON.parse(value);
  } catch {
    return undefined;
  }
}

export function parseLivePlayReply(value: unknown): LivePlayResult {
  const reply = readValue(value);
  if (!reply || typeof reply !== "object") return { ok: false };
  const { ok, attemptId } = reply as { ok?: unknown; attemptId?: unknown };
  if (ok !== true) return { ok: false };
  return typeof attemptId === "string" && attemptId.trim() ? { ok: true, attemptId: attemptId.trim() } : { ok: true };
}

export function parseLiveUpdateReply(value: unknown): LivePlayResult {
  return value === null || value === undefined ? { ok: true } : parseLivePlayReply(value);
}

// ---- Page-wide relays -----------------------------------------------------------------------------

interface RelayWindow {
  __orvaneNativeLiveTelemetryReady?: Promise<() => void>;
  __orvaneNativeLiveActionReady?: object;
}
const relayWindow = () => window as unknown as RelayWindow;

export function startLiveTelemetryRelay(): Promise<() => void> {
  const w = relayWindow();
  if (w.__orvaneNativeLiveTelemetryReady) return w.__orvaneNativeLiveTelemetryReady;
  const pending = listen<unknown>("native-live://telemetry", (payload) => {
    window.dispatchEvent(new CustomEvent(LIVE_PLAYBACK_EVENT, { detail: readValue(payload) }));
  });
  w.__orvaneNativeLiveTelemetryReady = pending;
  pending.catch(() => {
    if (relayWindow().__orvaneNativeLiveTelemetryReady === pending) delete relayWindow().__orvaneNativeLiveTelemetryReady;
  });
  return pending;
}

export function startLiveActionPolling(): void {
  const w = relayWindow();
  if (w.__orvaneNativeLiveActionReady) return;
  const token = {};
  w.__orvaneNativeLiveActionReady = token;
  void (async () => {
    while (relayWindow().__orvaneNativeLiveActionReady === token) {
      try {
        const action = readValue(await invoke("native_take_live_action"));
        if (action !== null && action !== undefined)
          window.dispatchEvent(new CustomEvent(LIVE_ACTION_EVENT, { detail: action }));
      } catch {
        // A failed poll is retried on the next tick.
      }
      await new Promise((resolve) => setTimeout(resolve, ACTION_POLL_MS));
    }
  })();
}

// ---- Deferred preview stops -----------------------------------------------------------------------

/** A stop that waits 50 ms and is cancelled by any play in between; its waiters always settle. */
class DeferredStop {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private promise: Promise<void> | null = null;
  private resolve: (() => void) | null = null;

  schedule(stop: () => Promise<void> | void): Promise<void> {
    if (this.promise) return this.promise;
    this.promise = new Promise<void>((resolve) => {
      this.resolve = resolve;
      this.timer = setTimeout(() => {
        this.timer = null;
        void Promise.resolve()
          .then(stop)
          .catch(() => {})
          .finally(() => this.settle());
      }, PREVIEW_STOP_DELAY_MS);
    });
    return this.promise;
  }

  cancel(): void {
    if (!this.timer) return;
    clearTimeout(this.timer);
    this.timer = null;
    this.settle();
  }

  private settle(): void {
    const resolve = this.resolve;
    this.promise = null;
    this.resolve = null;
    resolve?.();
  }
}

// ---- Android -------------------------------------------------------------------------------------

interface AndroidHost {
  playLive(json: string): unknown;
  previewLive?(json: string): unknown;
  stopLive?(): unknown;
  stopPreview?(): unknown;
  getLiveControls?(): unknown;
  selectLiveAudioTrack?(trackId: string, attemptId: string): unknown;
  selectLiveTextTrack?(trackId: string | null, attemptId: string): unknown;
}

function createAndroidDriver(host: AndroidHost): NativeLiveDriver {
  const hostSelect = (call: (() => unknown) | null): boolean => {
    if (!call) return false;
    try {
      return parseLivePlayReply(call()).ok;
    } catch {
      return false;
    }
  };
  const store = new LiveControlsStore({
    selectAudioTrack: (trackId, attemptId) =>
      hostSelect(host.selectLiveAudioTrack && trackId && attemptId ? () => host.selectLiveAudioTrack!(trackId, attemptId) : null),
    selectTextTrack: (trackId, attemptId) =>
      hostSelect(host.selectLiveTextTrack && attemptId ? () => host.selectLiveTextTrack!(trackId, attemptId) : null),
  });
  const readControls = () => {
    try {
      const state = readValue(host.getLiveControls?.());
      if (state && typeof state === "object") store.updateSnapshot(state as NativeLiveControlsUpdate);
    } catch {
      // The host had nothing to say.
    }
  };
  if (host.getLiveControls) {
    window.addEventListener(ANDROID_CONTROLS_EVENT, (event) => {
      const detail = (event as CustomEvent).detail;
      if (detail && typeof detail === "object") store.updateSnapshot(detail as NativeLiveControlsUpdate);
      else readControls();
    });
    readControls();
  }
  const deferred = new DeferredStop();
  const start = (call: ((json: string) => unknown) | undefined, request: NativeLivePlaybackRequest): LivePlayResult => {
    deferred.cancel();
    if (!call || !isAllowedLiveUrl(request.url)) return { ok: false };
    try {
      const result = parseLivePlayReply(call.call(host, JSON.stringify(request)));
      if (result.ok) store.transitionAttempt(result.attemptId);
      return result;
    } catch {
      return { ok: false };
    }
  };
  const driver: NativeLiveDriver = {
    id: "android-exoplayer",
    canPlayLive: () => true,
    liveControls: store,
    playLiveAttempt: async (request) => start(host.playLive, { ...request, mode: request.mode ?? "fullscreen" }),
    playLive: async (request) => (await driver.playLiveAttempt(request)).ok,
    stopLive: async () => {
      store.transitionAttempt();
      try {
        host.stopLive?.();
      } catch {
        // Nothing more to stop.
      }
    },
  };
  if (host.previewLive) {
    driver.previewLiveAttempt = async (request) => start(host.previewLive, { ...request, mode: "preview" });
    driver.previewLive = async (request) => (await driver.previewLiveAttempt!(request)).ok;
  }
  if (host.stopPreview) driver.stopPreview = () => deferred.schedule(() => void host.stopPreview!());
  return driver;
}

// ---- Apple and desktop (Windows / this build's Linux shell) --------------------------------------

interface ProxyRecord {
  startedAt: number;
  sourceKind: "direct-ts" | "hls";
}

const PIP_STATES = new Set<LivePictureInPictureState>(["available", "unavailable", "entering", "active", "exiting"]);
const sourceKindOf = (url: string): "direct-ts" | "hls" => (/\.ts$/i.test(url.split("?")[0] ?? "") ? "direct-ts" : "hls");
const elapsedSince = (start: number) => Math.max(0, Math.round(performance.now() - start));

/**
 * The drivers over named shell commands. The Apple drivers add picture-in-picture; the desktop
 * driver passes non-HLS streams through the stream proxy, reports the proxy's steps as telemetry
 * and polls the native action queue.
 */
class CommandLiveDriver implements NativeLiveDriver {
  readonly liveControls: LiveControlsStore;
  pictureInPicture?: LivePictureInPicture;
  private active = false;
  private attemptId: string | undefined;
  private mode: NativeLiveSurfaceMode | undefined;
  private generation = 0;
  private pendingPlay: Promise<LivePlayResult> | null = null;
  private readonly deferred = new DeferredStop();
  private pipState: LivePictureInPictureState = "unavailable";
  private readonly pipByAttempt = new Map<string, LivePictureInPictureState>();
  private readonly pipListeners = new Set<(state: LivePictureInPictureState) => void>();
  private readonly bufferedControls = new Map<string, NativeLiveControlsUpdate>();
  private readonly subscriptions: Promise<unknown>;
  // Desktop: the held stream proxy.
  private proxyId: string | undefined;
  private proxySource: string | undefined;
  private proxyUrl: string | undefined;
  private readonly proxyRecords = new Map<string, ProxyRecord>();
  private proxyEventsReady = false;

  constructor(readonly id: "macos-avplayer" | "ios-avplayer" | "windows-libmpv") {
    const select = async (command: string, trackId: string | null, attemptId: string) => {
      try {
        return (await invoke(command, { trackId, attemptId })) === true;
      } catch {
        return false;
      }
    };
    this.liveControls = new LiveControlsStore({
      selectAudioTrack: (trackId, attemptId) => select("native_select_live_audio_track", trackId, attemptId),
      selectTextTrack: (trackId, attemptId) => select("native_select_live_text_track", trackId, attemptId),
    });
    const controls = listen<unknown>("native-live://controls", (payload) => this.onControls(readValue(payload)));
    const pip = this.isDesktop
      ? Promise.resolve()
      : listen<unknown>("native-live://pip-state", (payload) => this.onPipState(readValue(payload)));
    this.subscriptions = Promise.all([controls, pip]).catch(() => {});
    if (!this.isDesktop) this.pictureInPicture = this.makePictureInPicture();
  }

  private get isDesktop(): boolean {
    return this.id === "windows-libmpv";
  }

  canPlayLive(): boolean {
    return true;
  }

  private onControls(state: unknown): void {
    if (!state || typeof state !== "object") return;
    const update = state as NativeLiveControlsUpdate;
    const attempt = typeof update.attemptId === "string" ? update.attemptId : "";
    if (!attempt) return;
    if (this.active && attempt === this.attemptId) this.liveControls.updateSnapshot(update);
    else this.bufferedControls.set(attempt, update);
  }

  private onPipState(payload: unknown): void {
    const { attemptId, state } = (payload ?? {}) as { attemptId?: unknown; state?: unknown };
    if (typeof attemptId !== "string" || !attemptId || !PIP_STATES.has(state as LivePictureInPictureState)) return;
    this.pipByAttempt.set(attemptId, state as LivePictureInPictureState);
    if (this.active && attemptId === this.attemptId) this.setPipState(state as LivePictureInPictureState);
  }

  private setPipState(state: LivePictureInPictureState): void {
    this.pipState = state;
    const snapshot = this.liveControls.getSnapshot();
    this.liveControls.updateSnapshot({ ...snapshot, capabilities: { ...snapshot.capabilities, pictureInPicture: state !== "unavailable" } });
    for (const listener of [...this.pipListeners]) listener(state);
  }

  private adopt(attemptId: string | undefined): void {
    if (attemptId !== this.attemptId) {
      this.attemptId = attemptId;
      this.liveControls.transitionAttempt(attemptId);
    }
    if (attemptId) {
      const buffered = this.bufferedControls.get(attemptId);
      if (buffered) {
        this.liveControls.updateSnapshot(buffered);
        if (!this.isDesktop) this.bufferedControls.delete(attemptId);
      }
    }
    for (const key of [...this.bufferedControls.keys()]) if (key !== attemptId) this.bufferedControls.delete(key);
    if (!this.isDesktop) {
      for (const key of [...this.pipByAttempt.keys()]) if (key !== attemptId) this.pipByAttempt.delete(key);
      this.setPipState((attemptId && this.pipByAttempt.get(attemptId)) || "unavailable");
    }
  }

  private makePictureInPicture(): LivePictureInPicture {
    const driver = this;
    const prefix = this.id === "ios-avplayer" ? "ios" : "macos";
    const call = async (command: string) => {
      try {
        return Boolean(await invoke(command, { attemptId: driver.attemptId }));
      } catch {
        return false;
      }
    };
    return {
      get canEnter() {
        return driver.active && driver.pipState === "available";
      },
      get state() {
        return driver.pipState;
      },
      enter: async () =>
        driver.active && driver.attemptId && driver.pipState === "available" ? call(`${prefix}_native_enter_live_pip`) : false,
      exit: async () =>
        driver.active && driver.attemptId && (driver.pipState === "active" || driver.pipState === "entering")
          ? call(`${prefix}_native_exit_live_pip`)
          : false,
      subscribe(listener) {
        driver.pipListeners.add(listener);
        listener(driver.pipState);
        return () => void driver.pipListeners.delete(listener);
      },
    };
  }

  // -- Stream proxy (desktop) --

  private ensureProxyEvents(): void {
    if (!this.isDesktop || this.proxyEventsReady) return;
    this.proxyEventsReady = true;
    const relay = (event: "proxy-response" | "proxy-first-byte") => (payload: unknown) => {
      const { id } = (readValue(payload) ?? {}) as { id?: string };
      const record = id ? this.proxyRecords.get(id) : undefined;
      if (!record || !id) return;
      this.raise({ event, sourceKind: record.sourceKind, clientElapsedMs: elapsedSince(record.startedAt) });
      if (event === "proxy-first-byte") this.proxyRecords.delete(id);
    };
    void listen("stream-proxy://started", relay("proxy-response")).catch(() => {});
    void listen("stream-proxy://first-byte", relay("proxy-first-byte")).catch(() => {});
  }

  private raise(detail: Omit<NativeLiveTelemetryEvent, "engine">, attemptId = this.attemptId): void {
    const event: NativeLiveTelemetryEvent = { ...(attemptId ? { attemptId } : {}), engine: "windows-libmpv", ...detail };
    window.dispatchEvent(new CustomEvent(LIVE_PLAYBACK_EVENT, { detail: event }));
  }

  /** The request with its URL on the stream proxy when it needs one; the source URL otherwise. */
  private async proxied(request: NativeLivePlaybackRequest): Promise<{ request: NativeLivePlaybackRequest; replaced: boolean; prepMs?: number }> {
    if (!this.isDesktop || !needsStreamProxy(request.url)) return { request, replaced: false };
    if (request.url === this.proxySource && this.proxyUrl) return { request: { ...request, url: this.proxyUrl }, replaced: true };
    const started = performance.now();
    let handle: { id?: string; url?: string } | undefined;
    try {
      handle = await prepareStreamProxy(request.url);
    } catch {
      handle = undefined;
    }
    if (!handle?.id || !handle.url) return { request, replaced: false };
    const previous = this.proxyId;
    this.proxyId = handle.id;
    this.proxySource = request.url;
    this.proxyUrl = handle.url;
    this.proxyRecords.set(handle.id, { startedAt: started, sourceKind: sourceKindOf(request.url) });
    if (previous && previous !== handle.id) {
      this.proxyRecords.delete(previous);
      void releaseStreamProxy(previous).catch(() => {});
    }
    return { request: { ...request, url: handle.url }, replaced: true, prepMs: elapsedSince(started) };
  }

  private async releaseProxy(): Promise<void> {
    const id = this.proxyId;
    this.proxyId = this.proxySource = this.proxyUrl = undefined;
    if (!id) return;
    this.proxyRecords.delete(id);
    await releaseStreamProxy(id).catch(() => {});
  }

  // -- Play, update, stop --

  private async update(request: NativeLivePlaybackRequest, mode: NativeLiveSurfaceMode): Promise<LivePlayResult> {
    this.deferred.cancel();
    if (!this.active || !isAllowedLiveUrl(request.url)) return { ok: false };
    const generation = this.generation;
    const oldMode = this.mode;
    this.mode = mode;
    try {
      const reply = parseLiveUpdateReply(await invoke("native_update_live", { request }));
      if (generation !== this.generation || !this.active) return { ok: false };
      if (reply.ok) {
        if (reply.attemptId) this.adopt(reply.attemptId);
        return this.attemptId ? { ok: true, attemptId: this.attemptId } : { ok: true };
      }
      this.mode = oldMode;
      return { ok: false };
    } catch {
      if (generation === this.generation && this.active) this.mode = oldMode;
      return { ok: false };
    }
  }

  private withMode(request: NativeLivePlaybackRequest, wanted: NativeLiveSurfaceMode, previous: NativeLiveSurfaceMode | undefined) {
    return request.mode === undefined && previous !== wanted ? { ...request, mode: wanted } : request;
  }

  async playLiveAttempt(input: NativeLivePlaybackRequest): Promise<LivePlayResult> {
    this.deferred.cancel();
    const startedAt = performance.now();
    let request = input;
    let replaced = false;
    let prepMs: number | undefined;
    const sourceUrl = input.url;
    const neededProxy = this.isDesktop && needsStreamProxy(sourceUrl);
    if (this.isDesktop) {
      ({ request, replaced, prepMs } = await this.proxied(input));
      this.ensureProxyEvents();
    }
    if (!isAllowedLiveUrl(request.url)) return { ok: false };
    void startLiveTelemetryRelay().catch(() => {});
    if (this.isDesktop) startLiveActionPolling();
    const wanted: NativeLiveSurfaceMode = request.mode ?? "fullscreen";

    if (this.active) return this.update(this.withMode(request, wanted, this.mode), request.mode ?? wanted);
    if (this.pendingPlay) {
      const before = this.mode;
      this.mode = wanted;
      const first = await this.pendingPlay;
      if (!first.ok || !this.active) return { ok: false };
      if (!this.isDesktop && this.mode !== wanted) return this.attemptId ? { ok: true, attemptId: this.attemptId } : { ok: true };
      return this.update(this.withMode(request, wanted, before), wanted);
    }

    const generation = ++this.generation;
    this.mode = wanted;
    const play = (async (): Promise<LivePlayResult> => {
      await this.subscriptions;
      if (generation !== this.generation) return { ok: false };
      try {
        const answer = await invoke("native_play_live", { request });
        if (generation !== this.generation) return { ok: false };
        const reply = parseLivePlayReply(answer);
        this.active = reply.ok;
        if (!reply.ok && this.isDesktop) this.mode = undefined;
        this.adopt(reply.attemptId);
        return reply;
      } catch {
        if (generation === this.generation) {
          this.active = false;
          if (this.isDesktop) this.mode = undefined;
          this.adopt(undefined);
        }
        return { ok: false };
      }
    })();
    this.pendingPlay = play;
    const result = await play;
    if (this.pendingPlay === play) this.pendingPlay = null;
    if (this.isDesktop && result.ok && result.attemptId && neededProxy) {
      this.raise(
        {
          event: replaced ? "proxy-prepared" : "proxy-unavailable",
          sourceKind: sourceKindOf(sourceUrl),
          clientElapsedMs: prepMs ?? elapsedSince(startedAt),
        },
        result.attemptId,
      );
    }
    return result;
  }

  async playLive(request: NativeLivePlaybackRequest): Promise<boolean> {
    return (await this.playLiveAttempt(request)).ok;
  }

  async updateLive(input: NativeLivePlaybackRequest): Promise<void> {
    let request = input;
    if (this.isDesktop) {
      ({ request } = await this.proxied(input));
      this.ensureProxyEvents();
    }
    await this.update(request, request.mode ?? this.mode ?? "fullscreen");
  }

  previewLiveAttempt(request: NativeLivePlaybackRequest): Promise<LivePlayResult> {
    return this.playLiveAttempt({ ...request, mode: "preview" });
  }

  async previewLive(request: NativeLivePlaybackRequest): Promise<boolean> {
    return (await this.previewLiveAttempt(request)).ok;
  }

  private async stop(): Promise<void> {
    if (!this.active && !this.pendingPlay) {
      if (this.isDesktop) await this.releaseProxy();
      return;
    }
    this.active = false;
    this.adopt(undefined);
    this.mode = undefined;
    this.pendingPlay = null;
    this.generation++;
    await invoke("native_stop_live").catch(() => {});
    if (this.isDesktop) await this.releaseProxy();
  }

  async stopLive(): Promise<void> {
    this.deferred.cancel();
    await this.stop();
  }

  async stopPreview(): Promise<void> {
    if (this.mode !== "preview" || (!this.active && !this.pendingPlay)) return;
    return this.deferred.schedule(() => this.stop());
  }
}

// ---- Choice -------------------------------------------------------------------------------------

function createWebFallbackDriver(): NativeLiveDriver {
  return {
    id: "web-hls",
    canPlayLive: () => false,
    liveControls: new LiveControlsStore(),
    playLiveAttempt: async () => ({ ok: false }),
    playLive: async () => false,
    stopLive: async () => {},
  };
}

const androidDrivers = new WeakMap<object, NativeLiveDriver>();
let shellDrivers: { bridge: unknown; drivers: Map<string, NativeLiveDriver> } | null = null;
let webDriver: NativeLiveDriver | null = null;

function shellDriver(id: "macos-avplayer" | "ios-avplayer" | "windows-libmpv"): NativeLiveDriver {
  const bridge = (window as unknown as { __ORVANE_INTERNALS__?: unknown }).__ORVANE_INTERNALS__;
  if (!shellDrivers || shellDrivers.bridge !== bridge) shellDrivers = { bridge, drivers: new Map() };
  let driver = shellDrivers.drivers.get(id);
  if (!driver) shellDrivers.drivers.set(id, (driver = new CommandLiveDriver(id)));
  return driver;
}

export function getNativeLiveDriver(): NativeLiveDriver {
  const host = (window as unknown as { OrvaneAndroidPlayer?: AndroidHost }).OrvaneAndroidPlayer;
  if (host && typeof host.playLive === "function") {
    let driver = androidDrivers.get(host);
    if (!driver) androidDrivers.set(host, (driver = createAndroidDriver(host)));
    return driver;
  }
  if (isIos()) return shellDriver("ios-avplayer");
  if (isMacos()) return shellDriver("macos-avplayer");
  if (isDesktopShell()) return shellDriver("windows-libmpv");
  return (webDriver ??= createWebFallbackDriver());
}

export function isAppleLiveDriver(driver: NativeLiveDriver | null | undefined): boolean {
  return driver?.id === "macos-avplayer" || driver?.id === "ios-avplayer";
}

export function isPreviewCapableDriver(driver: NativeLiveDriver | null | undefined): boolean {
  if (!driver) return false;
  if (isAppleLiveDriver(driver)) return true;
  return (driver.id === "android-exoplayer" || driver.id === "windows-libmpv") && typeof driver.previewLive === "function";
}

export function reliabilityEngineOf(driver: NativeLiveDriver | null | undefined): ReliabilityEngine | undefined {
  switch (driver?.id) {
    case "android-exoplayer":
      return "android-exoplayer";
    case "macos-avplayer":
    case "ios-avplayer":
      return "avplayer";
    case "windows-libmpv":
      return "libmpv";
    default:
      return undefined;
  }
}
