import { IDBFactory } from "fake-indexeddb";
import { fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { writeCachedCategories, type Playlist } from "../sources/catalogueCache.ts";
import { writeStreamIndex } from "../sources/streamIndex.ts";
import { learnChannelLogo } from "../media/channelLogos.ts";
import { getReliabilityRecord, saveReliabilityRecord } from "../media/reliabilityRecords.ts";
import { sendJson, startTestServer } from "../test/httpServer.ts";
import { removeFakeShell } from "../test/fakeShell.ts";
import { resetMoviesCache } from "./MoviesPage.tsx";
import { announceCatalogueChange } from "../sources/catalogueChanges.ts";
import { resetSearchCatalogues } from "./searchCatalogue.ts";
import { RESULTS_WINDOW } from "./SearchResults.tsx";
import { SearchPage } from "./SearchPage.tsx";

const source: Playlist = { id: "p1", name: "Home", url: "http://127.0.0.1:9/list.m3u", type: "m3u", enabled: true };
const at = (iso: string) => Date.parse(iso) / 1000;

beforeEach(async () => {
  removeFakeShell();
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
  resetMoviesCache();
  resetSearchCatalogues();
  await writeCachedCategories("p1", "vod", [{ category_id: "1", category_name: "Films" }]);
  await writeStreamIndex("p1", "vod", [
    ...Array.from({ length: 6 }, (_, i) => ({ stream_id: 10 + i, name: `News Reel ${i}`, url: `http://127.0.0.1:9/reel${i}.mp4` })),
    { stream_id: 30, name: "The Newsroom (2012)", url: "http://127.0.0.1:9/newsroom.mp4", container_extension: "mp4", plot: "A newsroom." },
  ]);
});

function search(text: string) {
  fireEvent.change(screen.getByTestId("search-input"), { target: { value: text } });
  fireEvent.click(screen.getByTestId("search-button"));
}

describe("SearchPage", () => {
  it("searches only when asked, groups by kind and source, and collapses long groups", async () => {
    const programme = { channel_id: "sky.news", start: at("2026-03-01T18:00:00Z"), stop: at("2026-03-01T18:30:00Z"), title: "News Hour" };
    render(
      <SearchPage
        playlists={[source]}
        dataByPlaylist={{ p1: { categories: [], streams: [{ stream_id: 1, name: "Sky News", epg_channel_id: "SKY.NEWS" }] } }}
        epgByPlaylist={{ p1: [programme, { ...programme }] }}
      />,
    );
    expect(screen.getByText("Search to see TV channels, programs, movies, and series.")).toBeTruthy();
    fireEvent.change(screen.getByTestId("search-input"), { target: { value: "  NEWS " } });
    expect(screen.queryByTestId("search-spinner")).toBeNull();
    fireEvent.click(screen.getByTestId("search-button"));
    await screen.findByText("Channels");
    const groups = [...document.querySelectorAll("details details")].map((d) => [d.querySelector("summary")!.textContent, (d as HTMLDetailsElement).open]);
    expect(groups).toEqual([
      ["Home (1)", true],
      ["Home (1)", true],
      ["Home (7)", false],
    ]);
    expect(screen.getByRole("button", { name: /News Hour/ }).textContent).toContain("• Sky News");

    search("");
    expect(await screen.findByText("No results were found in Channels, Program Guide, Movies, or Shows.")).toBeTruthy();
  });

  it("renders no items of a folded group, a window of a long one, and reads the catalogue again only once it changed", async () => {
    const reels = (n: number) => Array.from({ length: n }, (_, i) => ({ stream_id: 100 + i, name: `Reel ${String(i).padStart(3, "0")}` }));
    await writeStreamIndex("p1", "series", reels(250));
    render(<SearchPage playlists={[source]} />);
    search("reel");
    const summary = await screen.findByText("Home (250)");
    expect(document.querySelectorAll("[data-search-result]")).toHaveLength(0);
    fireEvent.click(summary);
    await vi.waitFor(() => expect(document.querySelectorAll("[data-search-result]")).toHaveLength(RESULTS_WINDOW));

    await writeStreamIndex("p1", "series", reels(251));
    search("reel");
    expect(await screen.findByText("Home (250)")).toBeTruthy();
    announceCatalogueChange("p1", "catalogue");
    search("reel");
    expect(await screen.findByText("Home (251)")).toBeTruthy();
  });

  it("opens a film's detail over the page and returns to its result with a preview", async () => {
    render(<SearchPage playlists={[source]} />);
    search("newsroom");
    fireEvent.click(await screen.findByRole("button", { name: /The Newsroom/ }));
    const films = await screen.findByTestId("movies-page");
    expect(await within(films).findByRole("button", { name: "Play" })).toBeTruthy();
    fireEvent.click(within(films).getByRole("button", { name: "← Back" }));
    const panel = await screen.findByTestId("search-control-panel");
    expect((screen.getByTestId("search-input") as HTMLInputElement).value).toBe("newsroom");
    expect(within(panel).getByText("A newsroom.")).toBeTruthy();
    const result = screen.getByRole("button", { name: /The Newsroom/ });
    expect(result.getAttribute("data-search-result-selected")).toBe("true");
    await vi.waitFor(() => expect(document.activeElement).toBe(result));
    fireEvent.click(within(panel).getByRole("button", { name: "Play" }));
    const player = await screen.findByTestId("search-player");
    await vi.waitFor(() => expect(player.querySelector("video")?.getAttribute("src")).toBe("http://127.0.0.1:9/newsroom.mp4"));
  });

  it("asks the source once for the details of a film its preview and its detail view both show", async () => {
    const provider = await startTestServer((request, response) =>
      new URL(request.url, "http://x").searchParams.get("action") === "get_vod_info"
        ? sendJson(response, { info: { plot: "Told by the provider.", genre: "Drama" }, movie_data: { stream_id: 30, name: "The Newsroom (2012)", container_extension: "mp4" } })
        : sendJson(response, []),
    );
    try {
      render(<SearchPage playlists={[{ ...source, type: "xstream", url: provider.origin, username: "u", password: "pw" }]} />);
      search("newsroom");
      fireEvent.click(await screen.findByRole("button", { name: /The Newsroom/ }));
      const films = await screen.findByTestId("movies-page");
      expect(await within(films).findByText("Told by the provider.")).toBeTruthy();
      fireEvent.click(within(films).getByRole("button", { name: "← Back" }));
      expect(await within(await screen.findByTestId("search-control-panel")).findByText("Told by the provider.")).toBeTruthy();
      expect(provider.requests.filter((r) => r.url.includes("action=get_vod_info"))).toHaveLength(1);
    } finally {
      await provider.close();
    }
  });

  it("shows a film's details in its preview once a later visit got them, after the first ask failed", async () => {
    let asked = 0;
    const provider = await startTestServer((request, response) => {
      if (new URL(request.url, "http://x").searchParams.get("action") !== "get_vod_info") return sendJson(response, []);
      asked += 1;
      if (asked === 1) return sendJson(response, { error: "busy" }, 503);
      sendJson(response, { info: { plot: "Told by the provider.", genre: "Drama" }, movie_data: { stream_id: 30, name: "The Newsroom (2012)", container_extension: "mp4" } });
    });
    try {
      render(<SearchPage playlists={[{ ...source, type: "xstream", url: provider.origin, username: "u", password: "pw" }]} />);
      search("newsroom");
      fireEvent.click(await screen.findByRole("button", { name: /The Newsroom/ }));
      const films = await screen.findByTestId("movies-page");
      fireEvent.click(await within(films).findByRole("button", { name: "← Back" }));
      await vi.waitFor(() => expect(asked).toBeGreaterThan(0));

      fireEvent.click(screen.getByRole("button", { name: /The Newsroom/ }));
      const again = await screen.findByTestId("movies-page");
      expect(await within(again).findByText("Told by the provider.")).toBeTruthy();
      fireEvent.click(within(again).getByRole("button", { name: "← Back" }));
      const panel = await screen.findByTestId("search-control-panel");
      expect(await within(panel).findByText("Told by the provider.")).toBeTruthy();
      expect(within(panel).queryByText("Movie details are not available for this provider.")).toBeNull();
    } finally {
      await provider.close();
    }
  });

  it("previews a chosen channel live with its programme and reliability, and plays it full screen when chosen again", async () => {
    vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
    vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.resolve());
    const now = Math.floor(Date.now() / 1000);
    const observed = new Date().toISOString();
    await saveReliabilityRecord({ key: "p1:live:1", playlistId: "p1", type: "live", itemId: "1", status: "good", lastAttemptAt: observed, observedAt: observed });
    learnChannelLogo("Sky News", "http://127.0.0.1:9/learned.png");
    render(
      <SearchPage
        playlists={[source]}
        dataByPlaylist={{ p1: { streams: [{ stream_id: 1, name: "Sky News", epg_channel_id: "sky.news", stream_icon: "http://127.0.0.1:9/own.png" }] } }}
        epgByPlaylist={{ p1: [{ channel_id: "sky.news", start: now - 600, stop: now + 600, title: "Evening Bulletin", description: "Headlines." }] }}
      />,
    );
    search("sky");
    const result = await screen.findByRole("button", { name: /Sky News/ });
    fireEvent.click(result);
    const panel = screen.getByTestId("search-control-panel");
    expect(within(panel).getByRole("heading", { name: "Evening Bulletin" })).toBeTruthy();
    expect(within(panel).getByText("Headlines.")).toBeTruthy();
    expect(within(panel).queryByText("No current EPG program")).toBeNull();
    expect(panel.querySelector(".channel-preview-label")?.textContent).toContain("Sky News");
    await vi.waitFor(() => expect(within(panel).getByRole("img", { name: /^Last playback: good/ })).toBeTruthy());

    fireEvent.click(result);
    expect(await screen.findByTestId("search-live-player")).toBeTruthy();
    expect(panel.querySelector(".channel-preview-label")).toBeNull();
    const logo = within(panel).getByRole("img", { name: "Sky News" });
    expect(logo.getAttribute("src")).toBe("http://127.0.0.1:9/own.png");
    fireEvent.error(logo);
    expect(within(panel).getByRole("img", { name: "Sky News" }).getAttribute("src")).toBe("http://127.0.0.1:9/learned.png");

    fireEvent(window, new Event("orvane-native-player-closed"));
    await vi.waitFor(() => expect(screen.queryByTestId("search-live-player")).toBeNull());
    expect(panel.querySelector(".channel-preview-label")).toBeTruthy();
  });

  it.each([
    ["ended", "good"],
    ["error", "failed"],
  ])("keeps an inline watch that %s as a %s search attempt of the film", async (end, status) => {
    vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
    vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.resolve());
    render(<SearchPage playlists={[source]} />);
    search("newsroom");
    fireEvent.click(await screen.findByRole("button", { name: /The Newsroom/ }));
    const films = await screen.findByTestId("movies-page");
    fireEvent.click(await within(films).findByRole("button", { name: "← Back" }));
    fireEvent.click(within(await screen.findByTestId("search-control-panel")).getByRole("button", { name: "Play" }));
    const player = await screen.findByTestId("search-player");
    await vi.waitFor(() => expect(player.querySelector("video")?.getAttribute("src")).toBe("http://127.0.0.1:9/newsroom.mp4"));
    const video = player.querySelector("video")!;
    fireEvent(video, new Event("loadeddata"));
    fireEvent(video, new Event(end));
    await vi.waitFor(async () => expect(await getReliabilityRecord("p1:movie:30")).toMatchObject({ status, attemptKind: "search" }));
  });

  it("walks the visible controls with a remote, wrapping, and searches from the field with the keyboard hidden", async () => {
    const hideKeyboard = vi.fn();
    Object.assign(window, { OrvaneAndroidPlayer: { hideKeyboard } });
    try {
      render(<SearchPage playlists={[source]} mode="dpad" dataByPlaylist={{ p1: { streams: [{ stream_id: 1, name: "Sky News" }] } }} />);
      const field = screen.getByTestId("search-input");
      expect(document.activeElement).toBe(field);
      fireEvent.change(field, { target: { value: "news" } });
      fireEvent.submit(field.closest("form")!);
      expect(hideKeyboard).toHaveBeenCalledTimes(1);
      const channel = await screen.findByRole("button", { name: /Sky News/ });
      await vi.waitFor(() => expect(document.activeElement).toBe(channel));
      const focusedText = () => document.activeElement?.textContent;

      fireEvent.keyDown(window, { key: "ArrowDown" });
      expect(focusedText()).toBe("Movies");
      fireEvent.keyDown(window, { key: "ArrowDown" });
      expect(focusedText()).toBe("Home (7)");
      // The films of the folded group are skipped; the walk wraps to the field.
      fireEvent.keyDown(window, { key: "ArrowDown" });
      expect(document.activeElement).toBe(field);
      fireEvent.keyDown(window, { key: "ArrowUp" });
      expect(focusedText()).toBe("Home (7)");
      fireEvent.keyDown(window, { key: "ArrowUp" });
      fireEvent.keyDown(window, { key: "ArrowUp" });
      expect(document.activeElement).toBe(channel);
      fireEvent.keyDown(window, { key: "Enter" });
      expect(channel.getAttribute("data-search-result-selected")).toBe("true");
    } finally {
      delete (window as { OrvaneAndroidPlayer?: unknown }).OrvaneAndroidPlayer;
    }
  });
});
