import { describe, expect, it } from "vitest";
import { buildSeasons, seriesDetailsFromInfo, toSeriesItem } from "./seriesRules.ts";

describe("series rules", () => {
  it("orders seasons by number with named ones as season 0, and episodes by number", () => {
    const seasons = buildSeasons({
      "2": [{ id: 21, episode_num: 1 }],
      "1": [
        { id: 13, episode_num: 3, title: " Third " },
        { id: 11, episode_num: "1" },
        { id: 14, container_extension: "MKV" },
        { id: 12, episode_num: 2 },
      ],
      Specials: { a: { id: 90, episode_num: 1, info: { plot: "Extra", duration: "00:42:00" } } },
      "3": [],
    });
    expect(seasons.map((s) => s.label)).toEqual(["Specials", "Season 1", "Season 2"]);
    expect(seasons[1]!.episodes.map((e) => [e.id, e.episodeNum, e.title, e.extension])).toEqual([
      ["11", 1, "Episode 1", "mp4"],
      ["12", 2, "Episode 2", "mp4"],
      ["13", 3, "Third", "mp4"],
      ["14", 3, "Episode 3", "mkv"],
    ]);
    expect(seasons[0]!.episodes[0]).toMatchObject({ season: 0, plot: "Extra", duration: "00:42:00" });
  });

  it.each([
    ["45", "45m episodes"],
    ["0", undefined],
    ["", undefined],
    ["-5", undefined],
    ["about an hour", "about an hour"],
  ])("run time %j shows %j", (runTime, duration) => {
    expect(toSeriesItem({ series_id: 1, name: "S", episode_run_time: runTime }).duration).toBe(duration);
  });

  it("prefers the cover as poster and takes the year from the release date only", () => {
    expect(toSeriesItem({ series_id: 4, name: " Show (1999) ", cover: "c", stream_icon: "i", releaseDate: "2004-01-01" })).toMatchObject({
      seriesId: "4",
      itemId: "4",
      title: "Show (1999)",
      poster: "c",
      year: "2004",
    });
  });

  it("reads the details with the rating as text", () => {
    expect(seriesDetailsFromInfo({ name: "S", rating: 7.5, is_adult: 0, unknown: 1 })).toEqual({ name: "S", rating: "7.5", is_adult: "0" });
    expect(seriesDetailsFromInfo(undefined)).toEqual({ rating: "" });
  });
});
