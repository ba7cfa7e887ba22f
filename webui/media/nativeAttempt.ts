import type { NativeLiveTelemetryEvent } from "./nativeLiveDriver.ts";
import { beginReliabilityAttempt, type MediaReliabilityAttempt, type ReliabilityInput } from "./reliabilityRecords.ts";
import { START_DEGRADED_MS } from "./webPlayback.ts";

// The reliability record of one native live playback, kept from the request to its end by the
// player's telemetry: the preview and the full-screen player both follow their attempts so.

export interface NativeAttempt {
  // None when the playback is not tied to a playlist.
  readonly record: MediaReliabilityAttempt | null;
  clearTimers(): void;
}

// Starts the record and its start-up deadlines: slow after START_DEGRADED_MS, failed after
// `failAfterMs`. A deadline that falls once `current` answers false marks nothing.
export function beginNativeAttempt(
  input: ReliabilityInput | null,
  failAfterMs: number,
  current: () => boolean = () => true,
): NativeAttempt {
  const record = input ? beginReliabilityAttempt(input) : null;
  if (!record) return { record, clearTimers: () => {} };
  const timers = [
    setTimeout(() => current() && record.markStartupDegraded(), START_DEGRADED_MS),
    setTimeout(() => current() && record.markStartupFailed(), failAfterMs),
  ];
  return {
    record,
    clearTimers: () => {
      for (const timer of timers.splice(0)) clearTimeout(timer);
    },
  };
}

export interface NativeTelemetryFollower {
  playlistId: string;
  channelId: string;
  // The attempt id the player's request was answered with, once it has been.
  attemptId(): string | undefined;
  // A preview compares playlists and attempts only when it knows its own: it learns its attempt
  // id from the answer, and the player's first events may come before it.
  compareKnownIdsOnly?: boolean;
  // The attempt being followed; `forget` drops it once it has finished.
  attempt(): NativeAttempt | null;
  forget(): void;
  // Given, "ended" finishes the attempt as well, and this runs after an "error" or an "ended".
  onEnd?: () => void;
}

function concernsOthers(t: NativeLiveTelemetryEvent, follower: NativeTelemetryFollower): boolean {
  const own = follower.attemptId();
  const loose = follower.compareKnownIdsOnly === true;
  if (t.playlistId && (follower.playlistId || !loose) && t.playlistId !== follower.playlistId) return true;
  if (t.channelId && t.channelId !== follower.channelId) return true;
  return Boolean(t.attemptId && (own || !loose) && t.attemptId !== own);
}

export function followNativeTelemetry(t: NativeLiveTelemetryEvent | null | undefined, follower: NativeTelemetryFollower): void {
  if (!t || concernsOthers(t, follower)) return;
  const attempt = follower.attempt();
  const record = attempt?.record;
  if (!attempt || !record) return;
  const finish = (reason: Parameters<MediaReliabilityAttempt["finish"]>[0]) => {
    attempt.clearTimers();
    void record.finish(reason);
    follower.forget();
  };
  switch (t.event) {
    case "first-frame":
      attempt.clearTimers();
      record.markFirstFrame();
      break;
    case "buffer-start":
      record.noteBufferStart();
      break;
    case "buffer-end":
      record.noteBufferEnd();
      break;
    case "retry":
      record.markRetry(t.errorCode);
      break;
    case "error":
      record.markError(t.errorCode);
      finish("fatal-error");
      follower.onEnd?.();
      break;
    case "ended":
      if (!follower.onEnd) break;
      finish("normal-end");
      follower.onEnd();
      break;
    case "closed":
      finish("close");
      break;
  }
}
