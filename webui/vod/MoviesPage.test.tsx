import { IDBFactory } from "fake-indexeddb";
import { fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { writeCachedCategories, writeCachedMeta, type Playlist } from "../sources/catalogueCache.ts";
import { writeStreamIndex } from "../sources/streamIndex.ts";
import { removeFakeShell } from "../test/fakeShell.ts";
import { MoviesPage, resetMoviesCache } from "./MoviesPage.tsx";
import { getPlaybackState, recordPlaybackProgress, recordPlaybackStart } from "../media/playbackState.ts";

const source = (id: string, name: string): Playlist => ({ id, name, url: "http://127.0.0.1:9/list.m3u", type: "m3u", enabled: true });
const films = [
  { stream_id: 1, name: "Alpha", category_id: "10", releaseDate: "1999", url: "http://127.0.0.1:9/alpha.mp4", container_extension: "mp4" },
  { stream_id: 2, name: "Bravo", category_id: "10", releaseDate: "2012", url: "http://127.0.0.1:9/bravo.mkv", container_extension: "mkv" },
  { stream_id: 3, name: "Charlie", category_id: "20", url: "http://127.0.0.1:9/charlie.mp4" },
];

beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
  resetMoviesCache();
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.resolve());
  await writeStreamIndex("p1", "vod", films);
  await writeCachedCategories("p1", "vod", [
    { category_id: "10", category_name: "Drama" },
    { category_id: "20", category_name: "Comedy" },
  ]);
  await writeCachedMeta("p2", { ...source("p2", "Radio only"), vod_count: 0 });
  fakeShell.handle("list_downloads", () => []);
});

const posterNames = () => within(screen.getByTestId("library-row")).getAllByRole("button").map((b) => b.getAttribute("aria-label"));

describe("MoviesPage", () => {
  it("lists the sources with films and their categories, and sorts the row", async () => {
    removeFakeShell();
    render(<MoviesPage playlists={[source("p1", "Films"), source("p2", "Radio only")]} mode="mouse" />);
    await screen.findByTestId("library-row");
    expect(screen.queryByText("Radio only")).toBeNull();
    const nav = screen.getByRole("navigation", { name: "Movie categories" });
    expect(within(nav).getAllByRole("button").map((b) => b.textContent)).toEqual([
      "Films6",
      "My list0",
      "History",
      "Downloaded0",
      "All movies",
      "Comedy1",
      "Drama2",
    ]);
    expect(posterNames()).toEqual(["Alpha", "Bravo", "Charlie"]);
    expect(screen.getByText("3 Movies • Films • Sorted by Title: A → Z")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Settings menu" }));
    expect(screen.getAllByRole("menuitemradio")).toHaveLength(6);
    fireEvent.click(screen.getByRole("menuitemradio", { name: "Year: Newest first" }));
    expect(posterNames()).toEqual(["Bravo", "Alpha", "Charlie"]);
    expect(localStorage.getItem("orvane_movies_sort_mode")).toBe("year_desc");

    fireEvent.click(within(nav).getByRole("button", { name: /Comedy/ }));
    await vi.waitFor(() => expect(posterNames()).toEqual(["Charlie"]));
    expect(screen.getByTestId("library-counter").textContent).toBe("1 / 1");
  });

  it("keeps films the catalogue lost in the history, without Play", async () => {
    removeFakeShell();
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-01-01T10:00:00Z"));
    recordPlaybackStart({ playlistId: "p1", type: "vod", itemId: "99", title: "Gone Film" });
    vi.setSystemTime(new Date("2026-01-02T10:00:00Z"));
    recordPlaybackStart({ playlistId: "p1", type: "vod", itemId: "1", title: "Alpha" });
    vi.useRealTimers();
    render(<MoviesPage playlists={[source("p1", "Films")]} mode="mouse" />);
    await screen.findByTestId("library-row");
    fireEvent.click(screen.getByRole("button", { name: "History" }));
    await vi.waitFor(() => expect(posterNames()).toEqual(["Alpha, In progress", "Gone Film, In progress"]));
    fireEvent.click(screen.getByRole("button", { name: "Gone Film, In progress" }));
    expect(await screen.findByText("This item is no longer available from the provider. You can remove it from History.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Play" })).toHaveProperty("disabled", true);
    fireEvent.click(screen.getByRole("button", { name: "Remove from history" }));
    await vi.waitFor(() => expect(posterNames()).toEqual(["Alpha, In progress"]));
  });

  it("plays a film, records its progress and marks it watched at 95 %", async () => {
    removeFakeShell();
    render(<MoviesPage playlists={[source("p1", "Films")]} mode="mouse" />);
    fireEvent.click(await screen.findByRole("button", { name: "Alpha" }));
    fireEvent.click(await screen.findByRole("button", { name: "Play" }));
    const player = await screen.findByTestId("movie-player");
    const video = player.querySelector("video")!;
    await vi.waitFor(() => expect(video.getAttribute("src")).toBe("http://127.0.0.1:9/alpha.mp4"));
    Object.defineProperty(video, "duration", { value: 100, configurable: true });
    fireEvent(video, new Event("loadedmetadata"));
    video.currentTime = 95;
    // Playback has started once the start-up display is gone.
    await vi.waitFor(() => expect(screen.queryByRole("status")).toBeNull());
    fireEvent(video, new Event("timeupdate"));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(await screen.findByRole("button", { name: "Play" })).toBeTruthy();
    expect(screen.queryByTestId("movie-player")).toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    await vi.waitFor(() => expect(posterNames()).toEqual(["Alpha, Watched", "Bravo", "Charlie"]));
  });

  it("keeps the stored position when a media error ends the start", async () => {
    removeFakeShell();
    vi.spyOn(console, "error").mockImplementation(() => {});
    const alpha = { playlistId: "p1", type: "vod", itemId: "1", title: "Alpha" };
    recordPlaybackStart(alpha);
    recordPlaybackProgress({ ...alpha, positionSeconds: 2_700, durationSeconds: 6_000 });
    render(<MoviesPage playlists={[source("p1", "Films")]} mode="mouse" />);
    fireEvent.click(await screen.findByRole("button", { name: "Alpha, In progress" }));
    fireEvent.click(await screen.findByRole("button", { name: "Play" }));
    const video = (await screen.findByTestId("movie-player")).querySelector("video")!;
    await vi.waitFor(() => expect(video.getAttribute("src")).toBe("http://127.0.0.1:9/alpha.mp4"));
    fireEvent(video, new Event("error"));
    expect(await screen.findByText("Playback failed")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Back to details" }));
    await vi.waitFor(() => expect(screen.queryByTestId("movie-player")).toBeNull());
    expect(getPlaybackState("p1", "vod", "1")).toMatchObject({ positionSeconds: 2_700, status: "in_progress" });
  });
});

describe("MoviesPage sidebar", () => {
  it("cancels an active download from the sidebar and keeps the folded sources", async () => {
    const downloading = {
      id: "vod:p1:1",
      fileName: "Alpha.mp4",
      type: "vod",
      playlistId: "p1",
      itemId: "1",
      title: "Alpha",
      state: "downloading",
      bytesDownloaded: 35,
      bytesTotal: 100,
      updatedAt: Date.now(),
    };
    fakeShell.handle("list_downloads", () => [downloading]);
    fakeShell.handle("cancel_download", () => null);
    render(<MoviesPage playlists={[source("p1", "Films")]} mode="mouse" />);
    const nav = screen.getByRole("navigation", { name: "Movie categories" });
    fireEvent.click(await within(nav).findByRole("button", { name: "Cancel download Alpha Downloading 35%" }));
    await vi.waitFor(() => expect(fakeShell.calls).toContainEqual({ cmd: "cancel_download", args: { id: "vod:p1:1" } }));

    fireEvent.click(within(nav).getByRole("button", { name: /^Films/ }));
    expect(within(nav).queryByRole("button", { name: /All movies/ })).toBeNull();
    await vi.waitFor(() => expect(JSON.parse(localStorage.getItem("orvane_movies_sidebar_state")!).expandedPlaylistIds).toEqual([]));
  });
});

describe("MoviesPage with a remote", () => {
  it("renders the block of seven around the focus and moves by rows", async () => {
    removeFakeShell();
    const many = Array.from({ length: 30 }, (_, i) => ({ stream_id: 100 + i, name: `Film ${String(i).padStart(2, "0")}`, category_id: "10" }));
    await writeStreamIndex("p1", "vod", many);
    render(<MoviesPage playlists={[source("p1", "Films")]} mode="dpad" />);
    await vi.waitFor(() => expect(posterNames()).toHaveLength(7));
    fireEvent.keyDown(window, { key: "ArrowDown" });
    await vi.waitFor(() => expect(screen.getByTestId("library-counter").textContent).toBe("8 / 30"));
    fireEvent.keyDown(window, { key: "ArrowRight" });
    await vi.waitFor(() => expect(screen.getByTestId("library-counter").textContent).toBe("9 / 30"));
    await vi.waitFor(() => expect(posterNames()).toEqual(["Film 07", "Film 08", "Film 09", "Film 10", "Film 11", "Film 12", "Film 13"]));
    fireEvent.keyDown(window, { key: "ArrowDown" });
    await vi.waitFor(() => expect(screen.getByTestId("library-counter").textContent).toBe("16 / 30"));
    for (const key of ["ArrowUp", "ArrowUp", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowLeft"]) {
      fireEvent.keyDown(window, { key });
    }
    expect(screen.getByTestId("library-counter").textContent).toBe("1 / 30");
    fireEvent.keyDown(window, { key: "ArrowUp" });
    expect(screen.getByRole("button", { name: "Search" }).getAttribute("data-focused")).toBe("true");
  });

  it("leaves the keys to the sidebar while it holds the focus", async () => {
    removeFakeShell();
    render(<MoviesPage playlists={[source("p1", "Films")]} mode="dpad" />);
    await vi.waitFor(() => expect(posterNames()).toHaveLength(3));
    const nav = screen.getByRole("navigation", { name: "Movie categories" });
    const drama = await within(nav).findByRole("button", { name: /Drama/ });
    drama.focus();
    fireEvent.keyDown(drama, { key: "ArrowRight" });
    expect(screen.getByTestId("library-counter").textContent).toBe("1 / 3");
  });

  it.each([
    ["the stored film, loading pages towards its index", "120", 20, "21 / 30"],
    ["the stored index when the film is gone", "999", 9, "10 / 30"],
    ["the stored film found before its index", "102", 9, "3 / 30"],
  ])("brings back %s", async (_, id, index, counter) => {
    removeFakeShell();
    const many = Array.from({ length: 30 }, (_, i) => ({ stream_id: 100 + i, name: `Film ${String(i).padStart(2, "0")}`, category_id: "10" }));
    await writeStreamIndex("p1", "vod", many);
    localStorage.setItem(
      "orvane_movies_sidebar_state",
      JSON.stringify({ selectedPlaylistId: "p1", selectedCategoryId: "all", focusedMovieId: id, focusedMovieIndex: index }),
    );
    render(<MoviesPage playlists={[source("p1", "Films")]} mode="dpad" />);
    await vi.waitFor(() => expect(screen.getByTestId("library-counter").textContent).toBe(counter));
    await vi.waitFor(() => expect(JSON.parse(localStorage.getItem("orvane_movies_sidebar_state")!).focusedMovieIndex).toBe(Number(counter.split(" ")[0]) - 1));
  });

  it("keeps the row and the sidebar under the detail view, and opens the detail by every select key", async () => {
    removeFakeShell();
    render(<MoviesPage playlists={[source("p1", "Films")]} mode="dpad" />);
    await vi.waitFor(() => expect(posterNames()).toHaveLength(3));
    const row = screen.getByTestId("library-row");
    const sidebar = screen.getByRole("navigation", { name: "Movie categories" });
    const selects = [{ key: "Enter" }, { key: "Unidentified", keyCode: 23 }, { key: "Unidentified", code: "Select" }, { key: "Go" }, { key: "Unidentified", charCode: 13 }];
    for (const select of selects) {
      fireEvent.keyDown(window, select);
      expect(await screen.findByRole("button", { name: "← Back" }), JSON.stringify(select)).toBeTruthy();
      fireEvent.keyDown(window, { key: "Escape" });
      await vi.waitFor(() => expect(screen.queryByRole("button", { name: "← Back" })).toBeNull());
    }
    // The same elements, so their scroll positions are what they were.
    expect(screen.getByTestId("library-row")).toBe(row);
    expect(screen.getByRole("navigation", { name: "Movie categories" })).toBe(sidebar);
  });

  it("scrolls the focused poster's title when it overflows its strip", async () => {
    removeFakeShell();
    vi.spyOn(HTMLElement.prototype, "scrollWidth", "get").mockReturnValue(300);
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(100);
    render(<MoviesPage playlists={[source("p1", "Films")]} mode="dpad" />);
    await vi.waitFor(() => expect(posterNames()).toHaveLength(3));
    const moving = () => [...screen.getByTestId("library-row").querySelectorAll<HTMLElement>(".poster-title-marquee")];
    await vi.waitFor(() => expect(moving().map((m) => [m.textContent, m.style.getPropertyValue("--title-marquee-distance")])).toEqual([["Alpha", "-200px"]]));
    fireEvent.keyDown(window, { key: "ArrowRight" });
    await vi.waitFor(() => expect(moving().map((m) => m.textContent)).toEqual(["Bravo"]));
  });

  it("scrolls the detail's information by 120 px with down, up and the page keys", async () => {
    removeFakeShell();
    const scrollBy = vi.fn();
    Object.assign(HTMLElement.prototype, { scrollBy });
    try {
      render(<MoviesPage playlists={[source("p1", "Films")]} mode="dpad" />);
      await vi.waitFor(() => expect(posterNames()).toHaveLength(3));
      fireEvent.keyDown(window, { key: "Enter" });
      await screen.findByRole("button", { name: "Play" });
      for (const key of ["ArrowDown", "PageDown", "ArrowUp", "PageUp"]) fireEvent.keyDown(window, { key });
      expect(scrollBy.mock.calls.map(([options]) => options.top)).toEqual([120, 120, -120, -120]);
    } finally {
      delete (HTMLElement.prototype as { scrollBy?: unknown }).scrollBy;
    }
  });
});
