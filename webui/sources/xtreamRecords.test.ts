import { describe, expect, it } from "vitest";
import { normalizeXtreamMovie, requireXtreamCredentials } from "./xtreamRecords.ts";

describe("normalizeXtreamMovie", () => {
  it("takes each field from the top level, the info or the movie data, in that order", () => {
    const details = normalizeXtreamMovie({
      info: {
        movie_image: "poster.jpg",
        plot: "From info",
        cast: "A, B",
        genre: "Drama",
        releasedate: "2020-05-01",
        rating: "6.1",
        duration: "01:45:00",
        backdrop_path: ["b.jpg"],
        country: "FR",
        tmdb_id: 42,
        youtube_trailer: "yt",
      },
      movie_data: { stream_id: 77, name: "Film", container_extension: "mkv", added: "1600000000", direct_source: "" },
      plot: "",
      rating: 0,
    });
    expect(details).toEqual({
      stream_id: 77,
      name: "Film",
      category_id: "",
      stream_icon: "poster.jpg",
      cover: "poster.jpg",
      plot: "From info",
      cast: "A, B",
      genre: "Drama",
      releaseDate: "2020-05-01",
      rating: "0",
      episode_run_time: "1h 45m",
      backdrop_path: ["b.jpg"],
      container_extension: "mkv",
      added: "1600000000",
      url: "",
      country: "FR",
      tmdb_id: 42,
      youtube_trailer: "yt",
    });
    expect(Object.keys(details).slice(0, 6)).toEqual(["stream_id", "name", "category_id", "stream_icon", "cover", "plot"]);
  });

  it.each<[Record<string, unknown>, string | undefined]>([
    [{ info: { duration_secs: 5400 } }, "1h 30m"],
    [{ duration_secs: "2670" }, "45m"],
    [{ info: { duration_secs: 0 } }, undefined],
    [{ duration: 0, info: { duration: "50" } }, "50m"],
    [{}, undefined],
  ])("running time of %j is %j", (answer, runTime) => {
    expect(normalizeXtreamMovie(answer).episode_run_time).toBe(runTime);
  });

  it("answers only the empty category for an answer that is not an object", () => {
    expect(normalizeXtreamMovie(null)).toEqual({ category_id: "" });
    expect(normalizeXtreamMovie({ info: { rating: null } }).rating).toBe("null");
  });
});

describe("requireXtreamCredentials", () => {
  it("answers both credentials or fails when one is missing", () => {
    expect(requireXtreamCredentials({ username: "u", password: "p" })).toEqual({ username: "u", password: "p" });
    expect(() => requireXtreamCredentials({ username: "u", password: "" })).toThrow("Missing Xtream credentials");
    expect(() => requireXtreamCredentials({ password: "p" })).toThrow("Missing Xtream credentials");
  });
});
