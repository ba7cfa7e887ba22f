import { IDBFactory } from "fake-indexeddb";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Playlist } from "../sources/catalogueCache.ts";
import type { TestServer } from "../test/httpServer.ts";
import { startSeriesProvider } from "../test/seriesProvider.ts";
import { getEpisodeState, getPlaybackState, recordPlaybackProgress, recordPlaybackStart } from "../media/playbackState.ts";
import { resetSeriesCache, SeriesPage } from "./SeriesPage.tsx";

const INFO = {
  info: { name: "Night Shift", plot: "Doctors at night.", genre: "Drama", rating: 8 },
  episodes: {
    "2": [
      { id: "201", episode_num: 1, title: "Return", container_extension: "mp4" },
      { id: "202", episode_num: 2, title: "Storm", container_extension: "mp4" },
    ],
    "1": [
      { id: "102", episode_num: 2, title: "Second", container_extension: "mkv" },
      { id: "101", episode_num: 1, title: "Pilot", container_extension: "mkv" },
    ],
    Specials: [{ id: "900", episode_num: 1, title: "Behind the scenes", container_extension: "mp4" }],
  },
};

let server: TestServer;
let source: Playlist;

beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
  resetSeriesCache();
  ({ server, source } = await startSeriesProvider("p1", INFO));
});
afterEach(async () => {
  await server.close();
});

const seasonLabels = () => screen.getAllByRole("region").map((r) => r.getAttribute("aria-label"));

describe("SeriesPage", () => {
  it("shows seasons in number order, named seasons first, episodes by number", async () => {
    render(<SeriesPage playlists={[source]} mode="mouse" />);
    fireEvent.click(await screen.findByRole("button", { name: "Night Shift" }));
    await screen.findByRole("region", { name: "Season 1" });
    expect(seasonLabels()).toEqual(["Specials", "Season 1", "Season 2"]);
    const season1 = screen.getByRole("region", { name: "Season 1" });
    expect(within(season1).getAllByRole("button").map((b) => b.getAttribute("aria-label") ?? b.textContent)).toEqual([
      "Season 1",
      "E1 Pilot",
      "E2 Second",
    ]);
    expect(screen.getByRole("button", { name: "Play episode" }).textContent).toBe("Play S0E1");
    expect(screen.getByText("Doctors at night.")).toBeTruthy();
  });

  it("opens on the episode last played", async () => {
    recordPlaybackStart({ playlistId: "p1", type: "series", itemId: "7", title: "Night Shift", childId: "202", season: 2, episode: 2 });
    render(<SeriesPage playlists={[source]} mode="mouse" />);
    fireEvent.click(await screen.findByRole("button", { name: "Night Shift, In progress" }));
    await vi.waitFor(() => expect(screen.getByRole("button", { name: "Play episode" }).textContent).toBe("Play S2E2"));
    expect(within(screen.getByRole("region", { name: "Season 2" })).getByText("2 / 2")).toBeTruthy();
  });

  it("resumes an episode from its own position, not the series' current episode", async () => {
    vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
    vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.resolve());
    const show = { playlistId: "p1", type: "series", itemId: "7", title: "Night Shift" };
    recordPlaybackStart({ ...show, childId: "201", season: 2, episode: 1 });
    recordPlaybackProgress({ ...show, childId: "201", positionSeconds: 1_200, durationSeconds: 2_700 });
    recordPlaybackStart({ ...show, childId: "202", season: 2, episode: 2 });
    recordPlaybackProgress({ ...show, childId: "202", positionSeconds: 300, durationSeconds: 2_700 });
    render(<SeriesPage playlists={[source]} mode="mouse" />);
    fireEvent.click(await screen.findByRole("button", { name: "Night Shift, In progress" }));
    fireEvent.click(await screen.findByRole("button", { name: /^E1 Return/ }));
    const video = (await screen.findByTestId("series-player")).querySelector("video")!;
    await vi.waitFor(() => expect(video.getAttribute("src")).toBe(`${server.origin}/series/u/p/201.mp4`));
    fireEvent(video, new Event("loadedmetadata"));
    expect(video.currentTime).toBe(1_200);
    expect(getEpisodeState("p1", "7", "201")).toMatchObject({ positionSeconds: 1_200 });
  });

  it("plays the episode that holds the focus on Enter, and leaves Enter to the area's other buttons", async () => {
    vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
    vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.resolve());
    render(<SeriesPage playlists={[source]} mode="mouse" />);
    fireEvent.click(await screen.findByRole("button", { name: "Night Shift" }));
    const season2 = await screen.findByRole("region", { name: "Season 2" });
    // Tab put the focus on the season's heading: its Enter is its own click.
    const heading = within(season2).getByRole("button", { name: "Season 2" });
    heading.focus();
    expect(fireEvent.keyDown(heading, { key: "Enter" })).toBe(true);
    expect(screen.queryByTestId("series-player")).toBeNull();
    // The first episode is the chosen one; Tab moved on to the second.
    const storm = within(season2).getByRole("button", { name: "E2 Storm" });
    storm.focus();
    fireEvent.keyDown(storm, { key: "Enter" });
    expect(await screen.findByTestId("series-player")).toBeTruthy();
    expect(getPlaybackState("p1", "series", "7")).toMatchObject({ childId: "202", season: 2, episode: 2 });
  });

  it("leaves an episode unstarted when VLC is not there to open it", async () => {
    fakeShell.handle("open_in_vlc", () => {
      throw { code: "vlc_not_installed", message: "VLC is not installed" };
    });
    render(<SeriesPage playlists={[source]} mode="mouse" />);
    fireEvent.click(await screen.findByRole("button", { name: "Night Shift" }));
    fireEvent.click(await screen.findByRole("button", { name: "E1 Pilot" }));
    await vi.waitFor(() => expect(fakeShell.calls.some((c) => c.cmd === "open_in_vlc")).toBe(true));
    await act(async () => {});
    expect(getPlaybackState("p1", "series", "7")).toBeNull();
    expect(screen.queryByRole("button", { name: "Reset catch-up" })).toBeNull();
  });
});
