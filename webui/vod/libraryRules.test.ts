import { describe, expect, it } from "vitest";
import {
  effectiveSortMode,
  heroArt,
  loadSidebarState,
  loadSortMode,
  offeredSortModes,
  placeholderText,
  sortItems,
  toMovieItem,
} from "./libraryRules.ts";

const film = (name: string, extra: Record<string, unknown> = {}) => toMovieItem({ stream_id: name, name, ...extra });

describe("film library rules", () => {
  it.each([
    ["the open film's art first", 0, "open", "open.jpg"],
    ["the focused film's backdrop", 1, undefined, "b.jpg"],
    ["the first film with art after the focused one", 2, undefined, "poster-d.jpg"],
    ["any film's art when none follows", 4, undefined, "b.jpg"],
    ["the first film with art without a focus", -1, undefined, "b.jpg"],
  ] as const)("takes %s for the background", (_, focus, open, art) => {
    const items = [film("a"), film("b", { backdrop_path: ["b.jpg"] }), film("c"), film("d", { stream_icon: "poster-d.jpg" }), film("e")].map(
      // The row's films carry only what their source gave (toMovieItem fills the backdrop from the poster).
      (item, i) => (i === 3 ? { ...item, backdrop: undefined } : item),
    );
    expect(heroArt(items, focus, open ? film("open", { stream_icon: "open.jpg" }) : undefined)).toBe(art);
  });

  it("derives ids, art, year and duration", () => {
    expect(
      toMovieItem({
        stream_id: 7,
        name: " Heat (1995) ",
        stream_icon: "",
        cover: "c.jpg",
        backdrop_path: ["", "b.jpg"],
        releaseDate: "2001-02-03",
        episode_run_time: "170",
      }),
    ).toMatchObject({ movieId: "7", title: "Heat (1995)", poster: "c.jpg", backdrop: "b.jpg", year: "1995", duration: "2h 50m" });
    expect(toMovieItem({ name: "Only name", releaseDate: "released 2019" })).toMatchObject({ movieId: "Only name", year: "2019" });
  });

  it("puts films without a year last in both directions, ties in title order", () => {
    const films = [film("b", { releaseDate: "2001" }), film("none"), film("a", { releaseDate: "2001" }), film("c", { releaseDate: "1999" })];
    expect(sortItems(films, "year_desc").map((f) => f.title)).toEqual(["a", "b", "c", "none"]);
    expect(sortItems(films, "year_asc").map((f) => f.title)).toEqual(["c", "a", "b", "none"]);
  });

  it("sorts titles by collation and ratings and durations by value", () => {
    const films = [film("Élan", { rating: "7.5" }), film("alpha", { rating: "n/a" }), film("Zulu", { rating: "8" })];
    expect(sortItems(films, "title_asc").map((f) => f.title)).toEqual(["alpha", "Élan", "Zulu"]);
    expect(sortItems(films, "title_desc").map((f) => f.title)).toEqual(["Zulu", "Élan", "alpha"]);
    expect(sortItems(films, "rating_asc").map((f) => f.title)).toEqual(["Élan", "Zulu", "alpha"]);
    const timed = [film("short", { episode_run_time: "45" }), film("long", { episode_run_time: "2h 5m" }), film("none")];
    expect(sortItems(timed, "duration_desc").map((f) => f.title)).toEqual(["long", "short", "none"]);
  });

  it("offers the duration modes only when a film has a duration", () => {
    const untimed = [film("a"), film("b")];
    expect(offeredSortModes(untimed)).toHaveLength(6);
    localStorage.setItem("orvane_movies_sort_mode", "duration_asc");
    expect(effectiveSortMode(loadSortMode("orvane_movies_sort_mode"), untimed)).toBe("title_asc");
    expect(offeredSortModes([film("c", { episode_run_time: "90" })])).toHaveLength(8);
    localStorage.setItem("orvane_movies_sort_mode", "sideways");
    expect(loadSortMode("orvane_movies_sort_mode")).toBe("title_asc");
    localStorage.clear();
  });

  it("reads the stored sidebar state field by field", () => {
    localStorage.setItem(
      "s",
      JSON.stringify({ selectedPlaylistId: "p1", selectedCategoryId: 5, expandedPlaylistIds: ["p1", 2], accordionScrollTop: 40, focusedMovieId: "9", focusedMovieIndex: 130 }),
    );
    expect(loadSidebarState("s", "focusedMovieId", "focusedMovieIndex")).toEqual({
      selectedPlaylistId: "p1",
      selectedCategoryId: null,
      expandedPlaylistIds: [],
      accordionScrollTop: 40,
      focusedItemId: "9",
      focusedItemIndex: 130,
    });
    localStorage.setItem("s", "{oops");
    expect(loadSidebarState("s", "focusedMovieId", "focusedMovieIndex")).toBeUndefined();
    localStorage.clear();
  });

  it.each([
    ["Ocean's 11 (2001)", "11"],
    ["2001: A Space Odyssey (1968)", "20"],
    ["the matrix", "TH"],
    ["!!!", "TV"],
  ])("placeholder of %s is %s", (title, expected) => {
    expect(placeholderText(title)).toBe(expected);
  });
});
