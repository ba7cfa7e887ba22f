import { IDBFactory } from "fake-indexeddb";
import { render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { writeCachedCategories, type Playlist } from "../sources/catalogueCache.ts";
import { writeStreamIndex } from "../sources/streamIndex.ts";
import { removeFakeShell } from "../test/fakeShell.ts";
import { resetLibraryCachesFor } from "./libraryCaches.ts";
import { MoviesPage, resetMoviesCache } from "./MoviesPage.tsx";

const source: Playlist = { id: "p1", name: "Films", url: "http://127.0.0.1:9/list.m3u", type: "m3u", enabled: true };

beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
  resetMoviesCache();
  removeFakeShell();
  await writeStreamIndex("p1", "vod", [{ stream_id: 1, name: "Alpha", category_id: "10" }]);
  await writeCachedCategories("p1", "vod", [{ category_id: "10", category_name: "Drama" }]);
});

async function shownCategory(name: string) {
  const { unmount } = render(<MoviesPage playlists={[source]} mode="mouse" />);
  await within(screen.getByRole("navigation", { name: "Movie categories" })).findByRole("button", { name: new RegExp(name) });
  unmount();
}

describe("resetLibraryCachesFor", () => {
  it("makes the films page read changed categories again, and only for film changes", async () => {
    await shownCategory("Drama");
    await writeCachedCategories("p1", "vod", [{ category_id: "10", category_name: "Thrillers" }]);

    resetLibraryCachesFor("series");
    resetLibraryCachesFor("live");
    await shownCategory("Drama");

    resetLibraryCachesFor("vod");
    expect(localStorage.getItem("orvane_movies_sidebar_state")).toBeNull();
    await shownCategory("Thrillers");
  });
});
