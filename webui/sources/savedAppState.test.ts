import { beforeEach, describe, expect, it } from "vitest";
import {
  defaultSavedAppState,
  firstRealCategoryId,
  readSavedAppState,
  restoreAppState,
  saveAppState,
  SAVED_APP_STATE_KEY,
} from "./savedAppState.ts";

const cats = (...ids: string[]) => ids.map((category_id) => ({ category_id }));

beforeEach(() => localStorage.clear());

describe("reading the saved app state", () => {
  it.each([
    ["not JSON", "{oops"],
    ["JSON null", "null"],
    ["empty", ""],
  ])("gives the defaults for a record that is %s", (_case, text) => {
    localStorage.setItem(SAVED_APP_STATE_KEY, text);
    expect(readSavedAppState()).toEqual(defaultSavedAppState());
  });

  it("replaces wrong field types one by one and carries unknown fields", () => {
    localStorage.setItem(
      SAVED_APP_STATE_KEY,
      JSON.stringify({
        currentPage: null,
        selectedPlaylistId: "p1",
        selectedChannelId: 5,
        expandedPlaylistIds: "p1",
        accordionScrollTop: "10",
        moviesSectionState: { selectedPlaylistId: "p2", selectedCategoryId: 3 },
        extra: { kept: true },
      }),
    );
    expect(readSavedAppState()).toMatchObject({
      currentPage: "epg",
      selectedPlaylistId: "p1",
      selectedChannelId: null,
      expandedPlaylistIds: [],
      accordionScrollTop: 0,
      moviesSectionState: { selectedPlaylistId: "p2", selectedCategoryId: null },
      extra: { kept: true },
    });
  });

  it("keeps the fields of both section states across partial saves", () => {
    saveAppState({ moviesSectionState: { selectedPlaylistId: "p1", selectedCategoryId: "c1" } });
    saveAppState({ moviesSectionState: { selectedCategoryId: "c2" }, seriesSectionState: { selectedPlaylistId: "p2" } });
    expect(readSavedAppState()).toMatchObject({
      moviesSectionState: { selectedPlaylistId: "p1", selectedCategoryId: "c2" },
      seriesSectionState: { selectedPlaylistId: "p2", selectedCategoryId: null },
    });
  });
});

describe("restoring against the current sources", () => {
  const saved = (fields: object) => ({ ...defaultSavedAppState(), ...fields });

  it.each([
    ["an unknown page restores as the guide", { currentPage: "nowhere" }, { currentPage: "epg" }],
    ["the settings page stays", { currentPage: "settings" }, { currentPage: "settings" }],
    ["a deleted source gives the first", { selectedPlaylistId: "gone", selectedCategoryId: "c9" }, { selectedPlaylistId: "p1", selectedCategoryId: "c1" }],
    ["favourites survive", { selectedPlaylistId: "p1", selectedCategoryId: "__favorites__" }, { selectedCategoryId: "__favorites__" }],
    ["a missing category gives the first real one", { selectedPlaylistId: "p1", selectedCategoryId: "c9" }, { selectedCategoryId: "c1" }],
    ["an unloaded list keeps the stored category", { selectedPlaylistId: "p2", selectedCategoryId: "c9" }, { selectedCategoryId: "c9" }],
    ["expanded sources that went are dropped", { expandedPlaylistIds: ["p2", "gone", "p1"] }, { expandedPlaylistIds: ["p2", "p1"] }],
    ["the accordion starts at the top", { accordionScrollTop: 420 }, { accordionScrollTop: 0 }],
  ])("%s", (_case, fields, expected) => {
    const categories = new Map([["p1", cats("__favorites__", "c1", "c2")]]);
    expect(restoreAppState(saved(fields), ["p1", "p2"], categories)).toMatchObject(expected);
  });

  it("picks the first category that is not the favourites one, else the first, else none", () => {
    expect(firstRealCategoryId(cats("__favorites__", "c1"))).toBe("c1");
    expect(firstRealCategoryId(cats("__favorites__"))).toBe("__favorites__");
    expect(firstRealCategoryId([])).toBeNull();
  });
});
