import { describe, expect, it } from "vitest";
import { getProviderAdapter } from "./providerRegistry.ts";

const OPTIONAL = ["fetchCategories", "fetchCategory", "getMovieDetails", "getSeriesInfo", "getStreamUrl"] as const;

describe("provider registry", () => {
  it.each([
    ["m3u", "100000", ["fetchCategories", "fetchCategory", "getMovieDetails", "getSeriesInfo", "getStreamUrl"]],
    ["xstream", "111111", ["getStreamUrl"]],
    ["jellyfin", "111110", []],
    ["emby", "111110", []],
    ["plex", "011110", ["fetchCategories", "fetchCategory"]],
  ])("%s has capabilities %s and lacks %j", (kind, flags, absent) => {
    const adapter = getProviderAdapter(kind)!;
    expect(adapter.kind).toBe(kind);
    const { live, vod, series, movieDetails, seriesEpisodes, downloads } = adapter.capabilities;
    expect([live, vod, series, movieDetails, seriesEpisodes, downloads].map(Number).join("")).toBe(flags);
    expect(OPTIONAL.filter((operation) => adapter[operation] === undefined)).toEqual(absent);
    expect(getProviderAdapter(kind)).toBe(adapter);
  });

  it("knows only the exact kind texts", () => {
    for (const kind of ["xtream", "M3U", "", undefined]) expect(getProviderAdapter(kind)).toBeUndefined();
  });
});
