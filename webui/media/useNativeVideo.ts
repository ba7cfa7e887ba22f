import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { listen } from "../native/index.ts";
import { isShellPresent } from "../native/platform.ts";
import { chooseNativeVideoDriver, closeNativeVideo, releaseNativeProxy, type NativeVideoPlaybackRequest } from "./nativeVideo.ts";

// A title handed to the host's own film player, where it has one: the page shows a stand-in while
// the host plays, and hears the host's progress and close.

export interface NativeVideoEvents {
  /** The title as the host's player shows it, read when the hand-over is made. */
  request: () => Omit<NativeVideoPlaybackRequest, "src">;
  onProgress: (position: number, duration: number | undefined) => void;
  onEnded: (position: number, duration: number | undefined) => void;
  onClosed: () => void;
}

export async function leaveNativeVideo(): Promise<void> {
  await closeNativeVideo();
  await releaseNativeProxy();
}

/** Whether the host's player may take a title; it stops being asked once it refused one of `src`. */
export function useNativeVideoDriver(src: string) {
  const driver = useMemo(chooseNativeVideoDriver, []);
  const [trackedSrc, setTrackedSrc] = useState(src);
  const [unsupported, setUnsupported] = useState(false);
  const [active, setActive] = useState(false);
  if (trackedSrc !== src) {
    setTrackedSrc(src);
    setUnsupported(false);
    setActive(false);
  }
  const candidate = driver.canPlayVideo && !unsupported;
  return {
    driver,
    active,
    setActive,
    setUnsupported,
    /** Whether the host's player would take `url`. */
    takes: (url: string) => candidate && driver.accepts(url),
  };
}

/** Hands `url` to the host's player (none: the page plays) and follows it until it closes. */
export function useNativeVideo(native: ReturnType<typeof useNativeVideoDriver>, url: string | undefined, events: NativeVideoEvents): void {
  const latest = useRef(events);
  latest.current = events;
  const attempt = useRef<string | undefined>(undefined);
  const { driver, setActive, setUnsupported } = native;

  useEffect(() => {
    if (!url) return;
    let current = true;
    driver.play({ src: url, ...latest.current.request() }).then(
      (answer) => {
        if (!current) return;
        if (answer.handled) {
          attempt.current = answer.attemptId;
          setActive(true);
        } else setUnsupported(true);
      },
      () => current && setUnsupported(true),
    );
    return () => {
      current = false;
    };
  }, [driver, url, setActive, setUnsupported]);

  const following = Boolean(url);
  const closed = useCallback((detail: { attemptId?: string; positionSeconds?: number; durationSeconds?: number; ended?: boolean }) => {
    if (detail.attemptId && detail.attemptId !== attempt.current) return;
    const position = detail.positionSeconds ?? 0;
    if (detail.ended) latest.current.onEnded(position, detail.durationSeconds);
    else latest.current.onProgress(position, detail.durationSeconds);
    latest.current.onClosed();
  }, []);
  useEffect(() => {
    if (!following) return;
    const progress = (detail: { positionSeconds?: number; durationSeconds?: number }) => latest.current.onProgress(detail.positionSeconds ?? 0, detail.durationSeconds);
    const onWindowClosed = (event: Event) => closed((event as CustomEvent).detail ?? {});
    window.addEventListener("orvane-native-video-closed", onWindowClosed);
    const unlisteners: Promise<() => void>[] = isShellPresent()
      ? [
          listen("desktop-native-video://started", (d: object) => (setActive(true), progress(d))),
          listen("desktop-native-video://progress", progress),
          listen("desktop-native-video://closed", closed),
        ]
      : [];
    return () => {
      window.removeEventListener("orvane-native-video-closed", onWindowClosed);
      for (const u of unlisteners) void u.then((off) => off(), () => {});
      void leaveNativeVideo();
    };
  }, [following, closed, setActive]);
}
