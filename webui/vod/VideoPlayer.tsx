import Hls from "hls.js";
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { listen } from "../native/index.ts";
import { needsStreamProxy, onStreamProxyStarted, prepareStreamProxy, releaseStreamProxy } from "../media/streamProxy.ts";
import { isAndroid, isIos, isShellPresent, userAgentText } from "../native/platform.ts";
import { Icon } from "../ui/index.ts";
import { missingSourceText } from "./missingSource.ts";
import { chooseNativeVideoDriver, closeNativeVideo, releaseNativeProxy, toggleNativePause } from "../media/nativeVideo.ts";
import { useImmersiveFullscreen, useOverlayVisibility } from "./playerHooks.ts";
import {
  STARTUP_STEP_TEXT,
  clockText,
  diagnosticLine,
  durationFromMetadata,
  hasVisibleProgress,
  hlsFatalStep,
  isHlsSource,
  isRemoteBack,
  isRemoteSelect,
  loadPlayerPreferences,
  MEDIA_ERROR_TEXT,
  redactPlaybackUrl,
  remoteDirection,
  savePlayerPreferences,
  sourceLabel,
  vodHlsConfig,
  type PlaybackStartupStatus,
  type PlaybackStartupStep,
} from "./videoPlayerRules.ts";

export interface VideoPlayerProps {
  src: string;
  testId: string;
  embedded?: boolean;
  mediaType: string;
  title: string;
  subtitle?: string;
  metadata?: string[];
  poster?: string;
  resumePosition?: number;
  onProgress: (position: number, duration: number | undefined, completed?: boolean) => void;
  onPlaybackError?: () => Promise<string | undefined | null> | string | undefined | null;
  /** Told once per source when playback has failed for good (the failure screen shows). */
  onFailure?: (message: string) => void;
  /** Given, the failure screen says the title may play outside and offers "Open externally". */
  onOpenExternally?: () => void;
  onClose: () => void;
}

const OPEN_EXTERNALLY_HINT = "This video format or stream URL could not be played in this window. Try opening it externally.";

const STARTUP_TIMEOUT_MESSAGE =
  "Stream did not start. Provider may be blocking browser playback or media is unavailable.";

const SPEEDS = [0.5, 1, 1.25, 1.5, 2];

type MenuKind = "audio" | "captions" | "settings";

interface TrackEntry {
  label: string;
  lang?: string;
}

interface Failure {
  message?: string;
}

interface PlaybackRun {
  started: boolean;
  /** The resume seek was made (or there was none to make). */
  resumed: boolean;
  failed?: boolean;
  done: boolean;
  userPaused: boolean;
  playInProgress: boolean;
  hls?: Hls;
}

// Before the picture moves and the resume seek is made, the element's time says nothing of how
// far the user got: reported, a failed start would erase the stored position.
const mayReport = (run: PlaybackRun) => run.started && run.resumed;

const finiteDuration = (video: HTMLVideoElement) =>
  Number.isFinite(video.duration) && video.duration > 0 ? video.duration : undefined;

function isTouchDevice(): boolean {
  const ua = userAgentText();
  if (/android|iphone|ipad|ipod/i.test(ua)) return true;
  return /macintosh/i.test(ua) && (navigator.maxTouchPoints ?? 0) > 1;
}

function trackLabels(tracks: { name?: string; lang?: string }[], kind: "Audio" | "Subtitle"): TrackEntry[] {
  return tracks.map((t, i) => ({ label: t.name || t.lang || `${kind} ${i + 1}`, lang: t.lang }));
}

function logPlaybackFailure(phase: string, reason: string, url: string, video: HTMLVideoElement): void {
  console.warn("[video-player] playback failed", {
    phase,
    reason,
    src: redactPlaybackUrl(url),
    mediaError: video.error ? { code: video.error.code, message: video.error.message } : null,
    readyState: video.readyState,
    networkState: video.networkState,
    currentTime: video.currentTime,
    duration: Number.isFinite(video.duration) ? video.duration : null,
    currentSrc: redactPlaybackUrl(video.currentSrc),
  });
}

function releaseProxy(id: string): void {
  releaseStreamProxy(id).catch((error: unknown) => console.warn("[stream-proxy] release failed", error));
}

export function VideoPlayer(props: VideoPlayerProps) {
  const { src, testId, embedded, mediaType, title, subtitle, poster, onClose } = props;
  const metadata = useMemo(() => props.metadata ?? [], [props.metadata]);
  const propsRef = useRef(props);
  propsRef.current = props;
  const driver = useMemo(chooseNativeVideoDriver, []);

  // Everything that belongs to one title starts over when the caller hands another one.
  const [trackedSrc, setTrackedSrc] = useState(src);
  const [fallbackSrc, setFallbackSrc] = useState<string>();
  const [failure, setFailure] = useState<Failure>();
  const [nativeUnsupported, setNativeUnsupported] = useState(false);
  const [nativeActive, setNativeActive] = useState(false);
  if (trackedSrc !== src) {
    setTrackedSrc(src);
    setFallbackSrc(undefined);
    setFailure(undefined);
    setNativeUnsupported(false);
    setNativeActive(false);
  }
  const fallbackUsed = useRef(false);
  const completionReported = useRef(false);
  useEffect(() => {
    fallbackUsed.current = false;
    completionReported.current = false;
  }, [src]);

  const currentSource = fallbackSrc ?? src;
  const currentSourceRef = useRef(currentSource);
  currentSourceRef.current = currentSource;

  // The path: a native player of the host, else the page through the stream proxy or directly.
  const desktopShell = isShellPresent() && !isIos() && !isAndroid();
  const nativeCandidate = driver.canPlayVideo && !nativeUnsupported;
  const needsProxy =
    Boolean(currentSource) &&
    desktopShell &&
    needsStreamProxy(currentSource) &&
    !(nativeCandidate && driver.accepts(currentSource));
  const [proxy, setProxy] = useState<{ source: string; url: string; id?: string }>();
  useEffect(() => {
    if (!needsProxy) return;
    let current = true;
    let heldId: string | undefined;
    prepareStreamProxy(currentSource).then(
      (handle) => {
        if (!current) {
          if (handle) releaseProxy(handle.id);
          return;
        }
        heldId = handle?.id;
        setProxy({ source: currentSource, url: handle?.url ?? currentSource, id: handle?.id });
      },
      () => {
        if (!current) return;
        console.warn("[stream-proxy] prepare failed, falling back to direct source");
        setProxy({ source: currentSource, url: currentSource });
      },
    );
    return () => {
      current = false;
      if (heldId) releaseProxy(heldId);
    };
  }, [needsProxy, currentSource]);
  const effectiveUrl = needsProxy ? (proxy?.source === currentSource ? proxy.url : undefined) : currentSource;
  const proxyId = needsProxy && proxy?.source === currentSource ? proxy.id : undefined;

  const nativeMode =
    Boolean(effectiveUrl) && /^(https?|asset):/i.test(effectiveUrl ?? "") && nativeCandidate && driver.accepts(effectiveUrl ?? "");
  const nativeAttempt = useRef<string | undefined>(undefined);
  useEffect(() => {
    if (!nativeMode || !effectiveUrl) return;
    let current = true;
    const p = propsRef.current;
    driver
      .play({
        src: effectiveUrl,
        title: p.title,
        mediaType: p.mediaType,
        subtitle: p.subtitle,
        metadata: p.metadata ?? [],
        poster: p.poster,
        resumePosition: p.resumePosition ?? 0,
      })
      .then(
        (answer) => {
          if (!current) return;
          if (answer.handled) {
            nativeAttempt.current = answer.attemptId;
            setNativeActive(true);
          } else setNativeUnsupported(true);
        },
        () => current && setNativeUnsupported(true),
      );
    return () => {
      current = false;
    };
  }, [driver, nativeMode, effectiveUrl]);

  const reportCompletion = useCallback((position: number, duration: number | undefined) => {
    if (completionReported.current) return;
    completionReported.current = true;
    propsRef.current.onProgress(position, duration, true);
  }, []);

  const leaveNative = useCallback(async () => {
    await closeNativeVideo();
    await releaseNativeProxy();
  }, []);

  useEffect(() => {
    if (!nativeMode) return;
    const closed = (detail: { attemptId?: string; positionSeconds?: number; durationSeconds?: number; ended?: boolean }) => {
      if (detail.attemptId && detail.attemptId !== nativeAttempt.current) return;
      const position = detail.positionSeconds ?? 0;
      if (detail.ended) reportCompletion(position, detail.durationSeconds);
      else propsRef.current.onProgress(position, detail.durationSeconds);
      propsRef.current.onClose();
    };
    const progress = (detail: { positionSeconds?: number; durationSeconds?: number }) =>
      propsRef.current.onProgress(detail.positionSeconds ?? 0, detail.durationSeconds);
    const onWindowClosed = (event: Event) => closed((event as CustomEvent).detail ?? {});
    window.addEventListener("orvane-native-video-closed", onWindowClosed);
    const unlisteners: Promise<() => void>[] = isShellPresent()
      ? [
          listen("desktop-native-video://started", (d: object) => (setNativeActive(true), progress(d))),
          listen("desktop-native-video://progress", progress),
          listen("desktop-native-video://closed", closed),
        ]
      : [];
    return () => {
      window.removeEventListener("orvane-native-video-closed", onWindowClosed);
      for (const u of unlisteners) void u.then((off) => off(), () => {});
      void leaveNative();
    };
  }, [nativeMode, reportCompletion, leaveNative]);

  // The page's own playback.
  const videoRef = useRef<HTMLVideoElement>(null);
  const runRef = useRef<PlaybackRun | undefined>(undefined);
  const hlsRef = useRef<Hls | undefined>(undefined);
  const menuRef = useRef<HTMLDivElement>(null);
  const [paused, setPaused] = useState(false);
  const [shownPosition, setShownPosition] = useState(0);
  const [elementDuration, setElementDuration] = useState<number>();
  const [status, setStatus] = useState<PlaybackStartupStatus | null>(null);
  const [audioTracks, setAudioTracks] = useState<TrackEntry[]>([]);
  const [subtitleTracks, setSubtitleTracks] = useState<TrackEntry[]>([]);
  const [selectedAudio, setSelectedAudio] = useState(-1);
  const [selectedSubtitle, setSelectedSubtitle] = useState(-1);
  const [speed, setSpeed] = useState(1);
  const [menu, setMenu] = useState<MenuKind>();
  const [now, setNow] = useState(() => Date.now());
  const { visible: overlayVisible, showOverlay, hideOverlay } = useOverlayVisibility();

  const pageMode = Boolean(effectiveUrl) && !nativeMode;
  useEffect(() => {
    const video = videoRef.current;
    if (!effectiveUrl || nativeMode || !video) return;
    const url = effectiveUrl;
    const run: PlaybackRun = { started: false, resumed: false, done: false, userPaused: false, playInProgress: false };
    runRef.current = run;
    let cancelled = false;
    let firstDataAt: number | undefined;
    let lastElementTime = 0;
    let shown = 0;
    let playFrom = 0;
    let playFromWall = Date.now();

    setPaused(false);
    setShownPosition(0);
    setElementDuration(undefined);
    setMenu(undefined);
    setAudioTracks([]);
    setSubtitleTracks([]);
    const startedAt = Date.now();
    const label = sourceLabel(url);
    setStatus({ step: "url", sourceLabel: label, startedAt, updatedAt: startedAt });

    const update = (step: PlaybackStartupStep, detail?: string) => {
      if (run.done) return;
      setStatus({ step, sourceLabel: label, startedAt, updatedAt: Date.now(), ...(detail ? { detail } : {}) });
    };
    const visible = () => hasVisibleProgress(video, firstDataAt, Date.now());
    const report = () => {
      if (mayReport(run)) propsRef.current.onProgress(video.currentTime || 0, finiteDuration(video));
    };

    const startupTimers: ReturnType<typeof setTimeout>[] = [];
    const intervals: ReturnType<typeof setInterval>[] = [];
    const stopStartupTimers = () => {
      for (const t of startupTimers) clearTimeout(t);
      for (const t of intervals.splice(1)) clearInterval(t);
    };
    const stopAllTimers = () => {
      stopStartupTimers();
      for (const t of intervals.splice(0)) clearInterval(t);
    };
    const completeStartup = () => {
      if (run.done) return;
      run.started = true;
      run.done = true;
      setStatus(null);
      stopStartupTimers();
    };
    const markStartedIfVisible = () => {
      if (!run.started && visible()) completeStartup();
    };

    // A shown first frame or the proxy's first byte ends the start-up display, not the start:
    // the element stays paused until it is asked to play.
    const startPlayback = () => {
      if (run.userPaused || run.playInProgress || !video.paused) return;
      run.playInProgress = true;
      Promise.resolve(video.play()).then(
        () => {
          run.playInProgress = false;
          markStartedIfVisible();
        },
        () => {
          run.playInProgress = false;
          update("stalled", `${diagnosticLine(video)} · waiting for user gesture`);
        },
      );
    };
    const applyResume = () => {
      if (run.resumed) return;
      run.resumed = true;
      const resume = propsRef.current.resumePosition ?? 0;
      if (resume > 0) video.currentTime = resume;
    };

    const fail = (message: string) => {
      setFailure({ message });
      propsRef.current.onFailure?.(message);
    };
    // A progressive file the server does not have reaches the element as an unsupported or
    // broken source; the provider is asked once more so that the screen can say what happened.
    const failWithCause = (code: number | undefined, message: string) => {
      const source = currentSourceRef.current;
      if ((code !== 2 && code !== 4) || isHlsSource(source) || !/^https?:/i.test(source)) return fail(message);
      void missingSourceText(source).then((missing) => {
        if (!cancelled) fail(missing ?? message);
      });
    };
    const mediaError = (code: number | undefined, known?: string) => {
      stopAllTimers();
      report();
      const message = known ?? ((code !== undefined && MEDIA_ERROR_TEXT[code]) || "Media error occurred.");
      logPlaybackFailure("media-error", message, url, video);
      const fallback = propsRef.current.onPlaybackError;
      if (!fallback || fallbackUsed.current) return failWithCause(code, message);
      fallbackUsed.current = true;
      Promise.resolve()
        .then(fallback)
        .then(
          (next) => {
            if (!next || next === currentSourceRef.current) return failWithCause(code, message);
            hls?.destroy();
            setFailure(undefined);
            setFallbackSrc(next);
          },
          () => fail(message),
        );
    };

    intervals.push(
      setInterval(() => {
        const t = video.currentTime || 0;
        if (Math.abs(t - lastElementTime) > 0.05) {
          lastElementTime = shown = playFrom = t;
          playFromWall = Date.now();
        } else if (!video.paused) {
          shown = Math.max(shown, t, playFrom + (Date.now() - playFromWall) / 1000);
        }
        setShownPosition(shown);
      }, 500),
    );
    intervals.push(setInterval(markStartedIfVisible, 250));
    startupTimers.push(setTimeout(markStartedIfVisible, 8_000));
    startupTimers.push(
      setTimeout(() => {
        if (!run.started && !visible()) {
          update("stalled", `Still waiting for provider metadata after 5s · ${diagnosticLine(video)}`);
        }
      }, 5_000),
    );
    startupTimers.push(
      setTimeout(() => {
        if (run.started || run.done || run.playInProgress) return;
        update("error", `${STARTUP_TIMEOUT_MESSAGE} · ${diagnosticLine(video)}`);
        run.done = true;
        stopAllTimers();
        logPlaybackFailure("startup-timeout", STARTUP_TIMEOUT_MESSAGE, url, video);
        hls?.destroy();
        hlsRef.current = undefined;
        fail(STARTUP_TIMEOUT_MESSAGE);
      }, 30_000),
    );

    const listeners: [string, () => void][] = [
      ["loadstart", () => update("connecting")],
      ["waiting", () => update("buffering")],
      ["progress", () => update("buffering")],
      [
        "durationchange",
        () => {
          update("metadata");
          setElementDuration(finiteDuration(video));
        },
      ],
      [
        "stalled",
        () => {
          update("stalled");
          startPlayback();
        },
      ],
      [
        "loadeddata",
        () => {
          firstDataAt ??= Date.now();
          if (!visible()) update("firstFrame", `${diagnosticLine(video)} · loaded data, waiting for first frame`);
        },
      ],
      [
        "playing",
        () => {
          if (!visible()) update("firstFrame", `${diagnosticLine(video)} · playing event received, waiting for visible progress`);
        },
      ],
      ["play", () => setPaused(false)],
      [
        "pause",
        () => {
          setPaused(true);
          report();
        },
      ],
      ["timeupdate", report],
      ["ended", () => reportCompletion(video.currentTime || 0, finiteDuration(video))],
      ["error", () => mediaError(video.error?.code)],
    ];

    let hls: Hls | undefined;
    if (isHlsSource(url) && Hls.isSupported()) {
      hls = new Hls(vodHlsConfig);
      hlsRef.current = run.hls = hls;
      const instance = hls;
      const refreshTracks = () => {
        setAudioTracks(trackLabels(instance.audioTracks, "Audio"));
        setSubtitleTracks(trackLabels(instance.subtitleTracks, "Subtitle"));
        setSelectedAudio(instance.audioTrack);
        setSelectedSubtitle(instance.subtitleDisplay ? instance.subtitleTrack : -1);
      };
      const applyPreferences = () => {
        const prefs = loadPlayerPreferences();
        if (prefs.audioLanguage) {
          const index = instance.audioTracks.findIndex((t) => t.lang === prefs.audioLanguage);
          if (index >= 0 && instance.audioTrack !== index) instance.audioTrack = index;
        }
        if (prefs.subtitleLanguage === null) {
          instance.subtitleDisplay = false;
          instance.subtitleTrack = -1;
        } else if (prefs.subtitleLanguage) {
          const index = instance.subtitleTracks.findIndex((t) => t.lang === prefs.subtitleLanguage);
          if (index >= 0) {
            instance.subtitleTrack = index;
            instance.subtitleDisplay = true;
          }
        }
        refreshTracks();
      };
      instance.on(Hls.Events.MANIFEST_LOADING, () => update("manifest"));
      instance.on(Hls.Events.MANIFEST_PARSED, () => {
        applyPreferences();
        applyResume();
        update("buffering");
        startPlayback();
      });
      instance.on(Hls.Events.AUDIO_TRACKS_UPDATED, applyPreferences);
      instance.on(Hls.Events.SUBTITLE_TRACKS_UPDATED, applyPreferences);
      instance.on(Hls.Events.AUDIO_TRACK_SWITCHED, refreshTracks);
      instance.on(Hls.Events.SUBTITLE_TRACK_SWITCH, refreshTracks);
      const tries = { network: 0, media: 0 };
      instance.on(Hls.Events.FRAG_LOADED, () => {
        tries.network = 0;
        tries.media = 0;
      });
      instance.on(Hls.Events.ERROR, (_event, data) => {
        if (!data.fatal || run.failed) return;
        const step = hlsFatalStep(data, tries);
        if (step.kind === "reload") {
          tries.network += 1;
          instance.startLoad();
        } else if (step.kind === "recover") {
          tries.media += 1;
          instance.recoverMediaError();
        } else {
          run.failed = true;
          instance.stopLoad();
          mediaError(undefined, step.message);
        }
      });
    } else {
      listeners.push(
        [
          "loadedmetadata",
          () => {
            applyResume();
            setElementDuration(finiteDuration(video));
            update("firstFrame", `${diagnosticLine(video)} · metadata loaded, waiting for first frame`);
            startPlayback();
          },
        ],
        [
          "canplay",
          () => {
            applyResume();
            update("starting");
            startPlayback();
          },
        ],
      );
    }
    for (const [name, handler] of listeners) video.addEventListener(name, handler);
    if (hls) {
      hls.loadSource(url);
      hls.attachMedia(video);
    } else {
      video.src = url;
      video.load();
    }

    return () => {
      // The last position, read before hls.js lets go of the element.
      report();
      cancelled = true;
      stopAllTimers();
      for (const [name, handler] of listeners) video.removeEventListener(name, handler);
      hls?.destroy();
      if (hlsRef.current === hls) hlsRef.current = undefined;
    };
  }, [effectiveUrl, nativeMode, reportCompletion]);

  // The proxy's first byte means the stream flows: the start-up display ends.
  useEffect(() => {
    if (!proxyId) return;
    const off = onStreamProxyStarted((payload) => {
      if (payload.id !== proxyId) return;
      setPaused(false);
      const run = runRef.current;
      if (run && !run.done) {
        run.started = run.done = true;
        setStatus(null);
      }
    });
    return () => void off.then((unsubscribe) => unsubscribe());
  }, [proxyId]);

  useEffect(() => {
    if (!status) return;
    const timer = setInterval(() => setNow(Date.now()), 1_000);
    return () => clearInterval(timer);
  }, [status]);

  const failed = failure !== undefined || !currentSource;
  useImmersiveFullscreen(pageMode && !failed);

  const metadataDuration = useMemo(() => durationFromMetadata(metadata), [metadata]);
  const video = videoRef.current;
  let duration = elementDuration;
  // WebKit keeps the duration it answered for a seekable range read before the metadata arrived
  // (0, then growing with the position), so the ranges are left alone until then.
  if (duration === undefined && video && video.readyState >= HTMLMediaElement.HAVE_METADATA && video.seekable?.length > 0) {
    const end = video.seekable.end(video.seekable.length - 1);
    if (end > (video.currentTime || 0) + 60) duration = end;
  }
  duration ??= metadataDuration;

  const seekBy = (seconds: number) => {
    const element = videoRef.current;
    if (!element) return;
    let target = Math.max(0, (element.currentTime || 0) + seconds);
    if (duration !== undefined) target = Math.min(duration, target);
    element.currentTime = target;
    setShownPosition(target);
    showOverlay();
  };

  const togglePlay = () => {
    const element = videoRef.current;
    const run = runRef.current;
    if (!element || !run) return;
    if (element.paused) {
      run.userPaused = false;
      Promise.resolve(element.play()).catch((error: unknown) => {
        const message = error instanceof Error && error.message ? error.message : "Play request failed.";
        logPlaybackFailure("play-request", message, effectiveUrl ?? "", element);
        setFailure({ message });
      });
    } else {
      run.userPaused = true;
      element.pause();
      if (mayReport(run)) propsRef.current.onProgress(element.currentTime || 0, finiteDuration(element));
    }
  };

  const leave = useCallback(() => {
    if (nativeMode) void leaveNative().then(() => propsRef.current.onClose());
    else propsRef.current.onClose();
  }, [nativeMode, leaveNative]);

  const openMenu = (kind: MenuKind) => {
    setMenu((open) => (open === kind ? undefined : kind));
  };
  useEffect(() => {
    if (!menu) return;
    const root = menuRef.current;
    const pressed = root?.querySelector<HTMLButtonElement>("button[data-selected='true']:not(:disabled)");
    (pressed ?? root?.querySelector<HTMLButtonElement>("button:not(:disabled)"))?.focus();
  }, [menu]);

  const chooseAudio = (index: number) => {
    const hls = hlsRef.current;
    if (hls) hls.audioTrack = index;
    setSelectedAudio(index);
    const lang = audioTracks[index]?.lang;
    if (lang) savePlayerPreferences({ audioLanguage: lang });
    setMenu(undefined);
  };
  const chooseSubtitle = (index: number) => {
    const hls = hlsRef.current;
    if (hls) {
      hls.subtitleTrack = index;
      hls.subtitleDisplay = index >= 0;
    }
    setSelectedSubtitle(index);
    savePlayerPreferences({ subtitleLanguage: index < 0 ? null : (subtitleTracks[index]?.lang ?? null) });
    setMenu(undefined);
  };
  const chooseSpeed = (value: number) => {
    if (videoRef.current) videoRef.current.playbackRate = value;
    setSpeed(value);
    setMenu(undefined);
  };

  // Remote keys: the player owns the keyboard while it is open.
  const keyState = useRef({ menu, overlayVisible, nativeMode, seekBy, togglePlay, leave, showOverlay, hideOverlay });
  keyState.current = { menu, overlayVisible, nativeMode, seekBy, togglePlay, leave, showOverlay, hideOverlay };
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const s = keyState.current;
      const target = event.target instanceof HTMLElement ? event.target : null;
      const handled = () => {
        event.preventDefault();
        event.stopPropagation();
      };
      const direction = remoteDirection(event);
      const menuRoot = menuRef.current;
      if (s.menu && menuRoot && target && menuRoot.contains(target)) {
        if (direction === "up" || direction === "down") {
          handled();
          const buttons = [...menuRoot.querySelectorAll<HTMLButtonElement>("button:not(:disabled)")];
          const at = buttons.indexOf(target as HTMLButtonElement);
          const next = (at + (direction === "down" ? 1 : -1) + buttons.length) % buttons.length;
          buttons[next]?.focus();
          return;
        }
        if (direction) {
          handled();
          setMenu(undefined);
          return;
        }
        if (isRemoteSelect(event)) return;
      }
      if (isRemoteSelect(event) && target instanceof HTMLButtonElement) return;
      handled();
      if (isRemoteBack(event)) {
        if (s.menu) setMenu(undefined);
        else if (!isTouchDevice() && s.overlayVisible) s.hideOverlay();
        else s.leave();
        return;
      }
      s.showOverlay();
      if (direction === "left") s.seekBy(-10);
      else if (direction === "right") s.seekBy(10);
      else if (direction === "up") s.seekBy(-60);
      else if (direction === "down") s.seekBy(60);
      else if (isRemoteSelect(event)) {
        if (s.nativeMode) void toggleNativePause();
        else s.togglePlay();
      }
    };
    const onKeyUp = (event: KeyboardEvent) => {
      if (!isRemoteSelect(event)) return;
      event.preventDefault();
      event.stopPropagation();
    };
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("keyup", onKeyUp, true);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("keyup", onKeyUp, true);
    };
  }, []);

  const rootClass = embedded ? "fixed inset-0 z-[1000] bg-black text-white" : "relative h-screen w-full bg-black text-white";

  if (nativeMode) {
    return (
      <div data-testid={testId} className={rootClass}>
        {poster && <img src={poster} alt="" className="absolute inset-0 h-full w-full object-cover opacity-40 blur-xl" />}
        <div className="relative flex items-center gap-4 p-4" data-player-topbar>
          <button type="button" aria-label="Back to details" className="focusable rounded-lg bg-white/10 px-4 py-2" onClick={leave}>
            ← Back to details
          </button>
          <h1 className="text-lg font-semibold">{title}</h1>
        </div>
        {!nativeActive && <p className="relative p-8 text-center text-white/80">Opening native player…</p>}
      </div>
    );
  }

  const remaining = duration !== undefined ? Math.max(0, Math.floor(duration - shownPosition)) : undefined;
  const endsAt =
    remaining !== undefined
      ? new Date(now + remaining * 1000).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" })
      : undefined;
  const infoLine = [mediaType, [subtitle, ...metadata].filter((entry) => entry).join(" • ")].filter(Boolean).join(" • ");
  const progressPercent = duration ? Math.min(100, Math.max(0, (shownPosition / duration) * 100)) : 0;
  const showControls = overlayVisible && status?.step !== "error" && !failed;
  const noUrl = !currentSource;

  const onPictureClick = (event: ReactMouseEvent) => {
    const target = event.target as HTMLElement;
    if (target.closest("button, [data-player-topbar], [role='dialog']")) return;
    if (overlayVisible) hideOverlay();
    else showOverlay();
  };

  const control = (glyph: string, label: string, name: string, action: () => void, disabled = false, primary = false) => (
    <button
      type="button"
      aria-label={name}
      disabled={disabled}
      onClick={action}
      className={`focusable flex min-w-14 flex-col items-center rounded-lg px-3 py-2 disabled:opacity-40 ${primary ? "bg-white text-black" : "bg-white/10"}`}
    >
      <span aria-hidden>{glyph}</span>
      <span className="text-xs">{label}</span>
    </button>
  );

  return (
    <div data-testid={testId} className={rootClass} onMouseMove={showOverlay} onClick={onPictureClick}>
      {poster && <img src={poster} alt="" className="absolute inset-0 h-full w-full object-cover opacity-20 blur-xl" />}
      <video
        ref={videoRef}
        className="relative h-full w-full object-contain"
        playsInline
        preload="auto"
        style={{ visibility: pageMode && !failed ? "visible" : "hidden" }}
      />
      {failed && (
        <div className="absolute inset-0 flex flex-col items-center justify-center gap-4 bg-black p-8 text-center">
          <Icon name="film" className="h-12 w-12 text-white/60" aria-hidden />
          <h2 className="text-2xl font-semibold">{noUrl ? "No video URL" : "Playback failed"}</h2>
          <p className="max-w-xl text-white/80">
            {noUrl
              ? "This item has no playable stream URL."
              : props.onOpenExternally
                ? OPEN_EXTERNALLY_HINT
                : failure?.message || "Provider stream could not be played."}
          </p>
          <div className="flex gap-2">
            <button type="button" className="focusable rounded-lg bg-white/10 px-4 py-2" onClick={onClose}>
              Back to details
            </button>
            {props.onOpenExternally && !noUrl && (
              <button type="button" className="focusable rounded-lg bg-white/10 px-4 py-2" onClick={props.onOpenExternally}>
                Open externally
              </button>
            )}
          </div>
        </div>
      )}
      {pageMode && !failed && status && (
        <div
          role="status"
          aria-label="Preparing playback status"
          className="absolute left-1/2 top-1/2 w-[28rem] max-w-[90vw] -translate-x-1/2 -translate-y-1/2 rounded-xl bg-black/70 p-6 text-center"
        >
          <div data-testid="playback-startup-spinner" className="mx-auto mb-3 h-8 w-8 animate-spin rounded-full border-4 border-white/30 border-t-white" />
          <h2 className="text-lg font-semibold">Preparing playback</h2>
          <p>{STARTUP_STEP_TEXT[status.step]}</p>
          <p className="text-sm text-white/70">Source: {status.sourceLabel}</p>
          {status.detail && <p className="text-xs text-white/60">{status.detail}</p>}
          <p className="text-xs text-white/60">Elapsed: {Math.max(0, Math.floor((now - status.startedAt) / 1000))}s</p>
        </div>
      )}
      {pageMode && showControls && (
        <div className="absolute inset-0 flex flex-col justify-between bg-gradient-to-b from-black/60 via-transparent to-black/80 p-6">
          <div data-player-topbar>
            <p className="text-sm tabular-nums">
              {clockText(shownPosition)}
              {duration !== undefined && ` / ${clockText(duration)}`}
              {remaining !== undefined && ` ${clockText(remaining)} left · Ends ${endsAt}`}
            </p>
            <h1 className="text-2xl font-semibold">{title}</h1>
            <p className="text-white/80">{infoLine}</p>
            <div className="mt-2 flex gap-2 text-xs">
              <span className="rounded border border-white/40 px-1">AUTO</span>
              <span className="rounded border border-white/40 px-1">STEREO</span>
            </div>
          </div>
          <div>
            <div className="mb-4 h-1 w-full rounded bg-white/20" role="progressbar" aria-valuenow={Math.round(progressPercent)}>
              <div className="h-1 rounded bg-white" style={{ width: `${progressPercent}%` }} />
            </div>
            <div className="flex justify-center gap-3">
              {control("↺", "60", "Rewind 60 seconds", () => seekBy(-60))}
              {control("◀◀", "10", "Rewind 10 seconds", () => seekBy(-10))}
              {paused ? control("▶", "Play", "Play", togglePlay, false, true) : control("Ⅱ", "Pause", "Pause", togglePlay, false, true)}
              {control("▶▶", "10", "Fast-forward 10 seconds", () => seekBy(10))}
              {control("↻", "60", "Fast-forward 60 seconds", () => seekBy(60))}
              {control("♫", "Audio", "Audio", () => openMenu("audio"), audioTracks.length === 0)}
              {control("CC", "Subtitles", "Subtitles", () => openMenu("captions"), subtitleTracks.length === 0)}
              {control("⚙", "Speed", "Speed", () => openMenu("settings"))}
              {control("↩", "Back", "Back", onClose)}
            </div>
          </div>
        </div>
      )}
      {pageMode && !failed && menu && (
        <div ref={menuRef} role="dialog" aria-label={`${menu} menu`} className="absolute bottom-28 right-6 flex min-w-48 flex-col gap-1 rounded-xl bg-black/90 p-3">
          {menu === "audio" &&
            (audioTracks.length === 0 ? (
              <p>No audio tracks available</p>
            ) : (
              audioTracks.map((track, i) => (
                <button key={i} type="button" data-selected={i === selectedAudio} className="focusable rounded px-3 py-1 text-left" onClick={() => chooseAudio(i)}>
                  {i === selectedAudio ? "✓ " : ""}
                  {track.label}
                </button>
              ))
            ))}
          {menu === "captions" && (
            <>
              <p className="font-semibold">Captions</p>
              <button type="button" data-selected={selectedSubtitle < 0} className="focusable rounded px-3 py-1 text-left" onClick={() => chooseSubtitle(-1)}>
                {selectedSubtitle < 0 ? "✓ " : ""}Off
              </button>
              {subtitleTracks.length === 0 ? (
                <p>No captions available</p>
              ) : (
                subtitleTracks.map((track, i) => (
                  <button key={i} type="button" data-selected={i === selectedSubtitle} className="focusable rounded px-3 py-1 text-left" onClick={() => chooseSubtitle(i)}>
                    {i === selectedSubtitle ? "✓ " : ""}
                    {track.label}
                  </button>
                ))
              )}
            </>
          )}
          {menu === "settings" && (
            <>
              <p className="font-semibold">Playback speed</p>
              {SPEEDS.map((value) => (
                <button key={value} type="button" data-selected={value === speed} className="focusable rounded px-3 py-1 text-left" onClick={() => chooseSpeed(value)}>
                  {value === speed ? "✓ " : ""}
                  {value}x
                </button>
              ))}
            </>
          )}
        </div>
      )}
    </div>
  );
}
