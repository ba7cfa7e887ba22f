import { IDBFactory } from "fake-indexeddb";
import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { downloadId } from "../media/downloads.ts";
import { getPlaybackState } from "../media/playbackState.ts";
import { writeCachedCategories, type Playlist } from "../sources/catalogueCache.ts";
import { writeStreamIndex } from "../sources/streamIndex.ts";
import type { TestServer } from "../test/httpServer.ts";
import { startSeriesProvider } from "../test/seriesProvider.ts";
import { MoviesPage, resetMoviesCache } from "./MoviesPage.tsx";
import { resetSeriesCache, SeriesPage } from "./SeriesPage.tsx";

// Formats the web view cannot play go to VLC on the desktop, from the films' and the shows'
// detail alike; a finished download is judged, and opened, as the file on disk.

const films: Playlist = { id: "p1", name: "Films", url: "http://127.0.0.1:9/list.m3u", type: "m3u", enabled: true };
const SERIES_INFO = {
  info: { name: "Night Shift" },
  episodes: { "1": [{ id: "101", episode_num: 1, title: "Pilot", container_extension: "mkv" }] },
};

let server: TestServer;
let shows: Playlist;

beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
  resetMoviesCache();
  resetSeriesCache();
  ({ server, source: shows } = await startSeriesProvider("p2", SERIES_INFO));
  await writeStreamIndex("p1", "vod", [{ stream_id: 2, name: "Bravo", category_id: "10", url: "http://127.0.0.1:9/bravo.mkv", container_extension: "mkv" }]);
  await writeCachedCategories("p1", "vod", [{ category_id: "10", category_name: "Drama" }]);
});
afterEach(async () => {
  await server.close();
});

const readyDownload = (id: string, fileName: string) => ({
  id,
  fileName,
  type: id.split(":")[0],
  playlistId: id.split(":")[1],
  itemId: id.split(":")[2],
  title: fileName,
  state: "ready",
  localPath: `/home/viewer/Downloads/${fileName}`,
  updatedAt: Date.now(),
});

interface VlcCase {
  downloaded?: ReturnType<typeof readyDownload>;
  /** Opens the detail and waits until the title's actions are there; answers the Play button. */
  open: () => Promise<HTMLElement>;
  /** Hands the title to VLC the way its page offers it. */
  sendToVlc: () => void;
  target: () => string;
  /** What the page does beyond the hand-over. */
  after: () => Promise<void>;
}

const film: Omit<VlcCase, "target" | "downloaded"> = {
  open: async () => {
    render(<MoviesPage playlists={[films]} mode="mouse" />);
    fireEvent.click(await screen.findByRole("button", { name: "Bravo" }));
    return screen.findByRole("button", { name: "Play" });
  },
  sendToVlc: () => fireEvent.click(screen.getByRole("button", { name: "Open in VLC" })),
  after: async () => {
    fireEvent.keyDown(window, { key: "Escape" });
    expect(await screen.findByTestId("library-row")).toBeTruthy();
  },
};

const episode: Omit<VlcCase, "target" | "downloaded"> = {
  open: async () => {
    render(<SeriesPage playlists={[shows]} mode="mouse" />);
    fireEvent.click(await screen.findByRole("button", { name: "Night Shift" }));
    fireEvent.click(await screen.findByRole("button", { name: "Season 1" }));
    await vi.waitFor(() => expect(screen.getByRole("button", { name: "Play episode" }).textContent).toBe("Play S1E1"));
    expect(screen.getByRole("button", { name: "Open S1E1 in VLC" })).toBeTruthy();
    return screen.getByRole("button", { name: "Play episode" });
  },
  // The episode's own card opens it outside when it wants VLC, and its start is recorded.
  sendToVlc: () => fireEvent.click(screen.getByRole("button", { name: "E1 Pilot" })),
  after: () => vi.waitFor(() => expect(getPlaybackState("p2", "series", "7")).toMatchObject({ childId: "101", season: 1, episode: 1 })),
};

describe("a title the web view cannot play", () => {
  it.each<[string, VlcCase]>([
    ["a streamed film", { ...film, target: () => "http://127.0.0.1:9/bravo.mkv" }],
    ["a downloaded film", { ...film, downloaded: readyDownload(downloadId("vod", "p1", "2"), "Bravo.mkv"), target: () => "/home/viewer/Downloads/Bravo.mkv" }],
    [
      "a streamed episode, still offered for download",
      {
        ...episode,
        target: () => `${server.origin}/series/u/p/101.mkv`,
        after: async () => {
          expect(await screen.findByRole("button", { name: "Download" })).toHaveProperty("disabled", false);
          await episode.after();
        },
      },
    ],
    [
      "a downloaded episode",
      { ...episode, downloaded: readyDownload(downloadId("series", "p2", "7", "101"), "Pilot.mkv"), target: () => "/home/viewer/Downloads/Pilot.mkv" },
    ],
  ])("sends %s to VLC and says so", async (_, { downloaded, open, sendToVlc, target, after }) => {
    if (downloaded) fakeShell.handle("list_downloads", () => [downloaded]);
    const play = await open();
    expect(await screen.findByText("VLC is required to play this format. Use Open in VLC.")).toBeTruthy();
    expect(play).toHaveProperty("disabled", true);
    // The page knows of the finished download once it offers to delete it.
    if (downloaded) expect(await screen.findByRole("button", { name: "Delete download" })).toBeTruthy();
    sendToVlc();
    await vi.waitFor(() => expect(fakeShell.calls).toContainEqual({ cmd: "open_in_vlc", args: { target: target(), local: Boolean(downloaded) } }));
    await after();
  });
});
