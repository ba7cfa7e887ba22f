import { useEffect, useRef, useState } from "react";

export interface PlaybackFailure {
  message?: string;
}

/**
 * The source a title plays from: the caller's, or the fallback its provider gave after a media
 * error. Everything that belongs to one title starts over when the caller hands another one.
 */
export function usePlaybackSource(src: string) {
  const [trackedSrc, setTrackedSrc] = useState(src);
  const [fallbackSrc, setFallbackSrc] = useState<string>();
  const [failure, setFailure] = useState<PlaybackFailure>();
  if (trackedSrc !== src) {
    setTrackedSrc(src);
    setFallbackSrc(undefined);
    setFailure(undefined);
  }
  /** The provider was asked for a fallback once for this title; it is not asked again. */
  const fallbackUsed = useRef(false);
  const completionReported = useRef(false);
  useEffect(() => {
    fallbackUsed.current = false;
    completionReported.current = false;
  }, [src]);

  const current = fallbackSrc ?? src;
  const currentRef = useRef(current);
  currentRef.current = current;
  return {
    current,
    currentRef,
    failure,
    setFailure,
    fallbackUsed,
    completionReported,
    switchTo: (next: string) => {
      setFailure(undefined);
      setFallbackSrc(next);
    },
  };
}

export type PlaybackSource = ReturnType<typeof usePlaybackSource>;
