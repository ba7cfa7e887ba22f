import { render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  EPISODE_STATE_KEY,
  PLAYBACK_STATE_KEY,
  getEpisodeState,
  getPlaybackState,
  listEpisodeStates,
  listPlaybackStates,
  putEpisodeStates,
  recordPlaybackProgress,
  recordPlaybackStart,
  removeEpisodeStates,
  removePlaybackState,
  resetPlaybackProgress,
} from "./playbackState.ts";
import { WatchStatusBadge } from "../vod/WatchStatusBadge.tsx";

const film = { playlistId: "p1", type: "vod", itemId: "42", title: "Film", thumbnail: "http://img/f.png" };
const series = { playlistId: "p1", type: "series", itemId: "7", title: "Show" };
const episodeA = { ...series, childId: "a", childTitle: "Pilot", season: 1, episode: 1 };
const episodeB = { ...series, childId: "b", childTitle: "Second", season: 1, episode: 2 };

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ now: new Date("2024-05-01T10:00:00.000Z"), toFake: ["Date"] });
});
afterEach(() => localStorage.clear());

describe("film progress", () => {
  it.each([
    // position, duration, completed, status, kept position, kept duration
    [595, 600, false, "watched", undefined, undefined],
    [530, 600, false, "in_progress", 530, 600],
    [9.7, 600, false, "in_progress", undefined, undefined],
    [1234.9, 5400.6, false, "in_progress", 1234, 5400],
    [300, undefined, false, "in_progress", 300, 1000],
    [300, 6000, true, "watched", undefined, undefined],
  ] as const)("at %s of %s (completed %s)", (position, duration, completed, status, keptPosition, keptDuration) => {
    recordPlaybackStart(film);
    recordPlaybackProgress({ ...film, positionSeconds: 200, durationSeconds: 1000 });
    const record = recordPlaybackProgress({ ...film, positionSeconds: position, durationSeconds: duration, completed });
    expect(record).toEqual(getPlaybackState("p1", "vod", "42"));
    expect([record?.status, record?.positionSeconds, record?.durationSeconds]).toEqual([status, keptPosition, keptDuration]);
    expect(record?.completedAt).toBe(status === "watched" ? "2024-05-01T10:00:00.000Z" : undefined);
  });

  it("keeps nothing for a title whose start was never recorded", () => {
    expect(recordPlaybackProgress({ ...film, positionSeconds: 100, durationSeconds: 1000 })).toBeNull();
    expect(localStorage.getItem(PLAYBACK_STATE_KEY)).toBeNull();
  });

  it("starts a watched title again from the beginning", () => {
    recordPlaybackStart(film);
    recordPlaybackProgress({ ...film, positionSeconds: 990, durationSeconds: 1000 });
    vi.setSystemTime(new Date("2024-05-02T10:00:00.000Z"));
    expect(recordPlaybackStart({ ...film, thumbnail: undefined })).toEqual({
      ...film,
      status: "in_progress",
      lastPlayedAt: "2024-05-02T10:00:00.000Z",
    });
  });
});

describe("series and episodes", () => {
  it("starts another episode without the series' old position, keeping the first episode's state", () => {
    recordPlaybackStart(episodeA);
    recordPlaybackProgress({ ...series, childId: "a", positionSeconds: 120, durationSeconds: 1500 });
    const record = recordPlaybackStart(episodeB);
    expect(record).toMatchObject({ childId: "b", childTitle: "Second", status: "in_progress" });
    expect(record.positionSeconds).toBeUndefined();
    expect(getEpisodeState("p1", "7", "a")).toMatchObject({ positionSeconds: 120, durationSeconds: 1500, title: "Pilot" });
    expect(getEpisodeState("p1", "7", "b")).toMatchObject({ seriesId: "7", episodeId: "b", season: 1, episode: 2 });
  });

  it("updates the current episode's state with the series' progress", () => {
    recordPlaybackStart(episodeA);
    recordPlaybackProgress({ ...series, positionSeconds: 1490, durationSeconds: 1500 });
    expect(getEpisodeState("p1", "7", "a")).toMatchObject({ status: "watched", completedAt: "2024-05-01T10:00:00.000Z" });
    expect(getPlaybackState("p1", "series", "7")).toMatchObject({ status: "watched", childId: "a" });
  });

  it("resets only the current episode and removes every episode with the series", () => {
    recordPlaybackStart(episodeA);
    recordPlaybackProgress({ ...series, childId: "a", positionSeconds: 100, durationSeconds: 1500 });
    recordPlaybackStart(episodeB);
    recordPlaybackProgress({ ...series, childId: "b", positionSeconds: 200, durationSeconds: 1500 });
    resetPlaybackProgress("p1", "series", "7");
    expect(getPlaybackState("p1", "series", "7")).toMatchObject({ status: "in_progress", childId: "b" });
    expect(getPlaybackState("p1", "series", "7")?.positionSeconds).toBeUndefined();
    expect(getEpisodeState("p1", "7", "b")?.positionSeconds).toBeUndefined();
    expect(getEpisodeState("p1", "7", "a")?.positionSeconds).toBe(100);

    recordPlaybackStart({ ...series, itemId: "8", childId: "z" });
    removePlaybackState("p1", "series", "7");
    expect(getPlaybackState("p1", "series", "7")).toBeNull();
    expect(listEpisodeStates("p1", "7")).toEqual([]);
    expect(listEpisodeStates("p1", "8")).toHaveLength(1);
  });

  it("writes and removes episode states as one batch", () => {
    const state = { playlistId: "p1", seriesId: "7", episodeId: "e", title: "E", season: 2, episode: 3, lastPlayedAt: "x" };
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    putEpisodeStates([]);
    removeEpisodeStates([]);
    expect(setItem).not.toHaveBeenCalled();
    putEpisodeStates([state, { ...state, episodeId: "f" }]);
    removeEpisodeStates([state]);
    expect(setItem).toHaveBeenCalledTimes(2);
    expect(listEpisodeStates("p1", "7").map((s) => s.episodeId)).toEqual(["f"]);
  });
});

describe("reading the tables", () => {
  it("reads old records with a position as in progress, newest first", () => {
    localStorage.setItem(
      PLAYBACK_STATE_KEY,
      JSON.stringify({
        "p1:vod:1": { ...film, itemId: "1", positionSeconds: 45, lastPlayedAt: "2024-01-01T00:00:00.000Z" },
        "p1:vod:2": { ...film, itemId: "2", positionSeconds: 5, lastPlayedAt: "2024-03-01T00:00:00.000Z" },
        "p2:vod:3": { ...film, playlistId: "p2", itemId: "3", lastPlayedAt: "2024-04-01T00:00:00.000Z" },
      }),
    );
    expect(listPlaybackStates("p1", "vod").map((r) => [r.itemId, r.status])).toEqual([
      ["2", undefined],
      ["1", "in_progress"],
    ]);
  });

  it.each(["not json", "[1,2]", "42", "null"])("reads %j as an empty table and replaces it", (text) => {
    localStorage.setItem(PLAYBACK_STATE_KEY, text);
    localStorage.setItem(EPISODE_STATE_KEY, text);
    expect(listPlaybackStates("p1", "vod")).toEqual([]);
    recordPlaybackStart(episodeA);
    expect(Object.keys(JSON.parse(localStorage.getItem(PLAYBACK_STATE_KEY)!))).toEqual(["p1:series:7"]);
    expect(Object.keys(JSON.parse(localStorage.getItem(EPISODE_STATE_KEY)!))).toEqual(["p1:7:a"]);
  });

  it("still answers the record when storage refuses the write", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(recordPlaybackStart(film)).toMatchObject({ itemId: "42", status: "in_progress" });
    expect(warn).toHaveBeenCalledWith("[playback-state] failed to save playback state", expect.anything());
  });
});

describe("WatchStatusBadge", () => {
  it("shows nothing without a status, a label with one, and a clamped bar in progress", () => {
    const { container, rerender } = render(<WatchStatusBadge />);
    expect(container.innerHTML).toBe("");
    rerender(<WatchStatusBadge status="watched" progressPercent={50} />);
    expect(screen.getByTestId("watch-status-badge").dataset.status).toBe("watched");
    expect(container.textContent).toBe("Watched");
    expect(container.querySelector("[style]")).toBeNull();
    rerender(<WatchStatusBadge status="in_progress" progressPercent={140} size="episode" />);
    expect(container.textContent).toBe("In progress");
    expect((container.querySelector("[style]") as HTMLElement).style.width).toBe("100%");
  });
});
