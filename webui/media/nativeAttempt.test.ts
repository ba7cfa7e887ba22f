import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { beginNativeAttempt, followNativeTelemetry, type NativeAttempt, type NativeTelemetryFollower } from "./nativeAttempt.ts";
import type { NativeLiveTelemetryEvent } from "./nativeLiveDriver.ts";
import { START_DEGRADED_MS } from "./webPlayback.ts";

const input = { playlistId: "p1", type: "live", itemId: "c1", attemptKind: "fullscreen" } as const;
const FAIL_MS = 30_000;

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// A follower of one attempt, as the players set it up; `loose` is the preview's way.
function follow(options: { own?: string; loose?: boolean; onEnd?: () => void } = {}) {
  let attempt: NativeAttempt | null = beginNativeAttempt(input, FAIL_MS);
  const record = attempt.record!;
  const spies = {
    firstFrame: vi.spyOn(record, "markFirstFrame"),
    error: vi.spyOn(record, "markError"),
    finish: vi.spyOn(record, "finish"),
    degraded: vi.spyOn(record, "markStartupDegraded"),
  };
  const follower: NativeTelemetryFollower = {
    playlistId: "p1",
    channelId: "c1",
    attemptId: () => options.own,
    compareKnownIdsOnly: options.loose,
    attempt: () => attempt,
    forget: () => {
      attempt = null;
    },
    onEnd: options.onEnd,
  };
  return { follower, spies, followed: () => attempt };
}

describe("which telemetry an attempt takes", () => {
  it.each([
    ["its own attempt", { own: "a1" }, { attemptId: "a1", channelId: "c1", playlistId: "p1" }, true],
    ["another attempt", { own: "a1" }, { attemptId: "a2", channelId: "c1" }, false],
    ["another channel", { own: "a1" }, { attemptId: "a1", channelId: "c2" }, false],
    ["another playlist", { own: "a1" }, { attemptId: "a1", playlistId: "p2" }, false],
    ["an attempt before its own id is known", {}, { attemptId: "a1" }, false],
    ["a preview's attempt before its own id is known", { loose: true }, { attemptId: "a1" }, true],
    ["a preview's other attempt once its id is known", { own: "a1", loose: true }, { attemptId: "a2" }, false],
    ["a preview's other channel", { loose: true }, { channelId: "c2" }, false],
  ])("%s", (_name, options, ids, taken) => {
    const { follower, spies } = follow(options);
    followNativeTelemetry({ event: "first-frame", ...ids } as NativeLiveTelemetryEvent, follower);
    expect(spies.firstFrame).toHaveBeenCalledTimes(taken ? 1 : 0);
  });

  it("a preview without a playlist takes any playlist's telemetry", () => {
    const { follower, spies } = follow({ loose: true });
    followNativeTelemetry({ event: "first-frame", playlistId: "p2" } as NativeLiveTelemetryEvent, { ...follower, playlistId: "" });
    expect(spies.firstFrame).toHaveBeenCalledTimes(1);
  });
});

describe("what telemetry does to the attempt", () => {
  it.each([
    ["first-frame marks the frame and drops the deadlines", "first-frame", false, null, false],
    ["error fails it and ends the playback", "error", false, "fatal-error", true],
    ["ended ends it normally where the player ends on it", "ended", false, "normal-end", true],
    ["ended is no end for a player that does not end on it", "ended", true, null, false],
    ["closed closes it", "closed", false, "close", false],
  ] as const)("%s", (_name, event, withoutEnd, finished, ended) => {
    const onEnd = vi.fn();
    const { follower, spies, followed } = follow({ own: "a1", onEnd: withoutEnd ? undefined : onEnd });
    followNativeTelemetry({ event, attemptId: "a1", errorCode: "network" } as NativeLiveTelemetryEvent, follower);
    expect(spies.finish.mock.calls).toEqual(finished ? [[finished]] : []);
    expect(followed() === null).toBe(finished !== null);
    expect(onEnd).toHaveBeenCalledTimes(ended ? 1 : 0);
    if (event === "error") expect(spies.error).toHaveBeenCalledWith("network");
    // A taken end or first frame leaves no start-up deadline to fall.
    vi.advanceTimersByTime(FAIL_MS);
    expect(spies.degraded).toHaveBeenCalledTimes(finished || event === "first-frame" ? 0 : 1);
  });

  it("a deadline that falls once the playback is no longer current marks nothing", () => {
    let current = true;
    const attempt = beginNativeAttempt(input, FAIL_MS, () => current);
    const degraded = vi.spyOn(attempt.record!, "markStartupDegraded");
    const failed = vi.spyOn(attempt.record!, "markStartupFailed");
    vi.advanceTimersByTime(START_DEGRADED_MS);
    current = false;
    vi.advanceTimersByTime(FAIL_MS);
    expect([degraded.mock.calls.length, failed.mock.calls.length]).toEqual([1, 0]);
  });
});
