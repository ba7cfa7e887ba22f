import { describe, expect, it } from "vitest";
import { fetchMovieDetails, fetchSeriesInfo } from "./catalogueDetails.ts";

describe("catalogue details", () => {
  it("answers empty details and no episodes for a kind without those operations", async () => {
    const source = { type: "m3u", url: "http://m3u.example/list.m3u" };
    await expect(fetchMovieDetails(source, 1)).resolves.toEqual({});
    await expect(fetchSeriesInfo(source, 1)).resolves.toEqual({ episodes: {} });
  });
});
