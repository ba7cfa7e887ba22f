import Hls from "hls.js";
import { useEffect, useRef, useState, type RefObject } from "react";
import { onStreamProxyStarted } from "../media/streamProxy.ts";
import { missingSourceText } from "./missingSource.ts";
import { createVodHls, type HlsTracks } from "./vodHls.ts";
import type { PlaybackSource } from "./usePlaybackSource.ts";
import {
  diagnosticLine,
  hasVisibleProgress,
  isHlsSource,
  MEDIA_ERROR_TEXT,
  redactPlaybackUrl,
  savePlayerPreferences,
  sourceLabel,
  type PlaybackStartupStatus,
  type PlaybackStartupStep,
} from "./videoPlayerRules.ts";

// One title played by the page's own video element, from the first request to the first moving
// picture and on: start-up steps, the resume seek, progress, hls.js with its tracks and its
// recoveries, and the failure.

export interface PlaybackCallbacks {
  resumePosition?: number;
  onProgress: (position: number, duration: number | undefined, completed?: boolean) => void;
  onPlaybackError?: () => Promise<string | undefined | null> | string | undefined | null;
  /** Told once per source when playback has failed for good (the failure screen shows). */
  onFailure?: (message: string) => void;
}

const STARTUP_TIMEOUT_MESSAGE =
  "Stream did not start. Provider may be blocking browser playback or media is unavailable.";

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

export const finiteDuration = (video: HTMLVideoElement) =>
  Number.isFinite(video.duration) && video.duration > 0 ? video.duration : undefined;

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

interface PlaybackRunOptions {
  videoRef: RefObject<HTMLVideoElement | null>;
  /** What the element plays; none while the page does not play (the host's player does, or nothing is ready). */
  url: string | undefined;
  /** The stream proxy's relay carrying `url`, whose first byte ends the start-up. */
  proxyId?: string;
  source: PlaybackSource;
  events: RefObject<PlaybackCallbacks>;
  reportCompletion: (position: number, duration: number | undefined) => void;
}

export function usePlaybackRun({ videoRef, url, proxyId, source, events, reportCompletion }: PlaybackRunOptions) {
  const runRef = useRef<PlaybackRun | undefined>(undefined);
  const hlsRef = useRef<Hls | undefined>(undefined);
  const [paused, setPaused] = useState(false);
  const [shownPosition, setShownPosition] = useState(0);
  const [elementDuration, setElementDuration] = useState<number>();
  const [status, setStatus] = useState<PlaybackStartupStatus | null>(null);
  const [tracks, setTracks] = useState<HlsTracks>({ audioTracks: [], subtitleTracks: [], selectedAudio: -1, selectedSubtitle: -1 });
  const [speed, setSpeed] = useState(1);
  // The effect reads the source as it is now; a new render of it does not start the title over.
  const titleSource = useRef(source);
  titleSource.current = source;

  useEffect(() => {
    const video = videoRef.current;
    if (!url || !video) return;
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
    setTracks((shown) => ({ ...shown, audioTracks: [], subtitleTracks: [] }));
    const startedAt = Date.now();
    const label = sourceLabel(url);
    setStatus({ step: "url", sourceLabel: label, startedAt, updatedAt: startedAt });

    const update = (step: PlaybackStartupStep, detail?: string) => {
      if (run.done) return;
      setStatus({ step, sourceLabel: label, startedAt, updatedAt: Date.now(), ...(detail ? { detail } : {}) });
    };
    const visible = () => hasVisibleProgress(video, firstDataAt, Date.now());
    const report = () => {
      if (mayReport(run)) events.current.onProgress(video.currentTime || 0, finiteDuration(video));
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
      const resume = events.current.resumePosition ?? 0;
      if (resume > 0) video.currentTime = resume;
    };

    const fail = (message: string) => {
      titleSource.current.setFailure({ message });
      events.current.onFailure?.(message);
    };
    // A progressive file the server does not have reaches the element as an unsupported or
    // broken source; the provider is asked once more so that the screen can say what happened.
    const failWithCause = (code: number | undefined, message: string) => {
      const played = titleSource.current.currentRef.current;
      if ((code !== 2 && code !== 4) || isHlsSource(played) || !/^https?:/i.test(played)) return fail(message);
      void missingSourceText(played).then((missing) => {
        if (!cancelled) fail(missing ?? message);
      });
    };
    const mediaError = (code: number | undefined, known?: string) => {
      stopAllTimers();
      report();
      const message = known ?? ((code !== undefined && MEDIA_ERROR_TEXT[code]) || "Media error occurred.");
      logPlaybackFailure("media-error", message, url, video);
      const fallback = events.current.onPlaybackError;
      if (!fallback || titleSource.current.fallbackUsed.current) return failWithCause(code, message);
      titleSource.current.fallbackUsed.current = true;
      Promise.resolve()
        .then(fallback)
        .then(
          (next) => {
            if (!next || next === titleSource.current.currentRef.current) return failWithCause(code, message);
            hls?.destroy();
            titleSource.current.switchTo(next);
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
      hls = createVodHls(run, {
        onManifestLoading: () => update("manifest"),
        onManifestParsed: () => {
          applyResume();
          update("buffering");
          startPlayback();
        },
        onTracks: setTracks,
        onFatal: (message) => mediaError(undefined, message),
      });
      hlsRef.current = run.hls = hls;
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
  }, [url, videoRef, events, reportCompletion]);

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

  const seekTo = (target: number) => {
    const element = videoRef.current;
    if (!element) return;
    element.currentTime = target;
    setShownPosition(target);
  };

  const togglePlay = () => {
    const element = videoRef.current;
    const run = runRef.current;
    if (!element || !run) return;
    if (element.paused) {
      run.userPaused = false;
      Promise.resolve(element.play()).catch((error: unknown) => {
        const message = error instanceof Error && error.message ? error.message : "Play request failed.";
        logPlaybackFailure("play-request", message, url ?? "", element);
        source.setFailure({ message });
      });
    } else {
      run.userPaused = true;
      element.pause();
      if (mayReport(run)) events.current.onProgress(element.currentTime || 0, finiteDuration(element));
    }
  };

  const chooseAudio = (index: number) => {
    const hls = hlsRef.current;
    if (hls) hls.audioTrack = index;
    setTracks((shown) => ({ ...shown, selectedAudio: index }));
    const lang = tracks.audioTracks[index]?.lang;
    if (lang) savePlayerPreferences({ audioLanguage: lang });
  };
  const chooseSubtitle = (index: number) => {
    const hls = hlsRef.current;
    if (hls) {
      hls.subtitleTrack = index;
      hls.subtitleDisplay = index >= 0;
    }
    setTracks((shown) => ({ ...shown, selectedSubtitle: index }));
    savePlayerPreferences({ subtitleLanguage: index < 0 ? null : (tracks.subtitleTracks[index]?.lang ?? null) });
  };
  const chooseSpeed = (value: number) => {
    if (videoRef.current) videoRef.current.playbackRate = value;
    setSpeed(value);
  };

  return {
    paused,
    shownPosition,
    elementDuration,
    status,
    tracks: { ...tracks, speed },
    seekTo,
    togglePlay,
    chooseAudio,
    chooseSubtitle,
    chooseSpeed,
  };
}

export type PlaybackRunState = ReturnType<typeof usePlaybackRun>;
