import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { LiveGuideLayout, type LiveGuideLayoutProps } from "./LiveGuideLayout.tsx";
import type { PlaylistLiveData } from "../live/useProviderData.ts";

const playlist = (id: string, extra: Record<string, unknown> = {}) => ({ id, name: `List ${id}`, url: "http://127.0.0.1:9", type: "m3u", enabled: true, ...extra });
const entry = (extra: Partial<PlaylistLiveData> = {}): PlaylistLiveData => ({
  categories: [],
  streams: [],
  loading: false,
  error: null,
  synced: true,
  loadedCategoryId: null,
  streamsLoading: false,
  ...extra,
});
const streams = [
  { stream_id: 1, name: "Alpha", category_id: "10", url: "http://127.0.0.1:9/a.m3u8" },
  { stream_id: 2, name: "Bravo", category_id: "10", url: "http://127.0.0.1:9/b.m3u8" },
  { stream_id: 3, name: "Charlie", category_id: "10", url: "http://127.0.0.1:9/c.m3u8" },
];

function layoutProps(overrides: Partial<LiveGuideLayoutProps> = {}): LiveGuideLayoutProps {
  const base = {
    playlists: [playlist("p1")],
    playlistsLoading: false,
    dataByPlaylist: { p1: entry({ categories: [{ category_id: "10", category_name: "News" }], streams, loadedCategoryId: "10" }) },
    epgByPlaylist: {},
    guideErrorByPlaylist: {},
    backgroundTasks: [],
    sync: vi.fn(),
    loadCached: vi.fn(),
    fetchAll: vi.fn(),
    refreshPlaylistData: vi.fn(async () => {}),
    refreshEpg: vi.fn(async () => {}),
    loadLiveCategoryStreams: vi.fn(async () => {}),
    clearProviderError: vi.fn(),
    currentTime: new Date(2026, 0, 5, 14, 10),
    favoritesByPlaylist: {},
    refreshFavorites: vi.fn(async () => {}),
    toggleChannelFavorite: vi.fn(async () => {}),
    initialEpgLoading: false,
    currentPage: "epg",
    selectedPlaylistId: "p1",
    selectedCategoryId: "10",
    focusedChannelIdx: 0,
    playingLocation: null,
    sidebarState: 0,
    sidebarFocusColumn: "categories" as const,
    onSidebarFocusColumnChange: () => {},
    previewChannel: null,
    previewMode: "none" as const,
    onPreviewChannelChange: vi.fn(),
    onPreviewModeChange: vi.fn(),
    moviesSectionState: { selectedPlaylistId: null, selectedCategoryId: null },
    seriesSectionState: { selectedPlaylistId: null, selectedCategoryId: null },
    expandedPlaylists: new Set<string>(),
    initialAccordionScrollTop: 0,
    mode: "mouse" as const,
    onPageChange: vi.fn(),
    onNavItemClick: vi.fn(),
    onCategorySelect: vi.fn(),
    toggleSidebar: vi.fn(),
    onSidebarStateChange: vi.fn(),
    onExpandedPlaylistsChange: vi.fn(),
    onAccordionScrollChange: vi.fn(),
    onCurrentProgramActivate: vi.fn(),
    onChannelFocusChange: vi.fn(),
  };
  return { ...base, ...overrides } as unknown as LiveGuideLayoutProps;
}

beforeEach(() => {
  localStorage.clear();
  delete (window as unknown as Record<string, unknown>).__ORVANE_INTERNALS__;
  delete (window as unknown as Record<string, unknown>).__ORVANE__;
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
});

describe("category choice", () => {
  it("never picks the favourites on its own, and leaves a failed playlist without real categories for one that has them", () => {
    const onCategorySelect = vi.fn();
    render(
      <LiveGuideLayout
        {...layoutProps({
          playlists: [playlist("p1"), playlist("p2")],
          selectedCategoryId: null,
          onCategorySelect,
          dataByPlaylist: {
            p1: entry({ error: "Cannot reach Xtream Codes server." }),
            p2: entry({ categories: [{ category_id: "20", category_name: "Kids" }] }),
          },
        })}
      />,
    );
    expect(onCategorySelect).toHaveBeenCalledWith("p2", "20");
    expect(onCategorySelect).not.toHaveBeenCalledWith(expect.anything(), "__favorites__");
    expect(screen.getAllByText(/List p1 is unreachable\. Check Xstream URL/).length).toBeGreaterThan(0);
  });
});

describe("full screen", () => {
  const fullscreen = (channelId: string) =>
    layoutProps({ previewMode: "fullscreen", previewChannel: { id: channelId, name: "x" } });

  it("ArrowDown on the last channel wraps to the first", () => {
    const props = fullscreen("stream_3");
    render(<LiveGuideLayout {...props} />);
    fireEvent.keyDown(window, { key: "ArrowDown" });
    expect(props.onPreviewChannelChange).toHaveBeenCalledWith(expect.objectContaining({ id: "stream_1", name: "Alpha" }));
  });

  it("a swipe of 40 pixels changes nothing; 60 pixels upwards plays the next channel", () => {
    const props = fullscreen("stream_1");
    render(<LiveGuideLayout {...props} />);
    const shell = screen.getAllByTestId("live-channel-player-shell")[0]!;
    fireEvent.touchStart(shell, { touches: [{ clientY: 300 }] });
    fireEvent.touchEnd(shell, { changedTouches: [{ clientY: 260 }] });
    expect(props.onPreviewChannelChange).not.toHaveBeenCalled();
    fireEvent.touchStart(shell, { touches: [{ clientY: 300 }] });
    fireEvent.touchEnd(shell, { changedTouches: [{ clientY: 240 }] });
    expect(props.onPreviewChannelChange).toHaveBeenCalledWith(expect.objectContaining({ id: "stream_2" }));
  });

  it("records the channel in the history and a history entry without a category does nothing", () => {
    localStorage.setItem(
      "orvane_live_channel_history",
      JSON.stringify({ p1: [{ playlistId: "p1", channelId: "stream_9", name: "Nine", number: "9", lastPlayedAt: new Date().toISOString() }] }),
    );
    const props = fullscreen("stream_1");
    render(<LiveGuideLayout {...props} />);
    expect(JSON.parse(localStorage.getItem("orvane_live_channel_history")!).p1[0].channelId).toBe("stream_1");
    fireEvent.click(screen.getByRole("button", { name: /9 Nine/ }));
    expect(props.onCategorySelect).not.toHaveBeenCalledWith("p1", expect.anything());
    expect(props.onPreviewModeChange).not.toHaveBeenCalled();
  });
});

describe("menus", () => {
  it("offers no guide refresh for a playlist without a guide URL", async () => {
    const props = layoutProps({ sidebarState: 1 });
    render(<LiveGuideLayout {...props} />);
    fireEvent.contextMenu(screen.getByRole("button", { name: /List p1/ }), { clientX: 3, clientY: 4 });
    const refresh = await screen.findByRole("menuitem", { name: /Refresh guide/ });
    expect(refresh.hasAttribute("disabled") || refresh.getAttribute("aria-disabled") === "true").toBe(true);
    await act(async () => {
      fireEvent.click(screen.getByRole("menuitem", { name: /Refresh categories/ }));
    });
    expect(props.refreshPlaylistData).toHaveBeenCalledWith("p1");
  });
});

describe("at rest", () => {
  it("leaves nothing pulsing while no task runs, and pulses the guide status while one does", () => {
    const pulsing = () => document.querySelectorAll(".animate-pulse").length;
    const { rerender } = render(<LiveGuideLayout {...layoutProps()} />);
    expect(screen.getByText("No TV guide configured")).toBeTruthy();
    expect(pulsing()).toBe(0);
    const task = { id: "epg:p1", playlistId: "p1", playlistName: "List p1", stage: "epg" as const, message: "Loading guide" };
    rerender(<LiveGuideLayout {...layoutProps({ backgroundTasks: [task] })} />);
    expect(pulsing()).toBeGreaterThan(0);
  });
});

describe("a guide that would not load", () => {
  const failure = "EPG guide URL returned a web page, not an XMLTV guide. Check the XMLTV link and try again.";
  const now = new Date(2026, 0, 5, 14, 10).getTime() / 1000;
  const cachedGuide = { p1: [{ channel_id: "alpha", start: now - 600, stop: now + 600, title: "Morning news", description: "" }] };
  const withGuide = { playlists: [playlist("p1", { epg_url: "http://127.0.0.1:9/guide.xml" })] };
  const task = { id: "epg:p1", playlistId: "p1", playlistName: "List p1", stage: "epg" as const, message: "Loading guide for List p1" };
  const statusText = () => screen.queryByTestId("epg-guide-status-text")?.textContent ?? null;
  const errorLine = () => screen.queryByTestId("epg-guide-error")?.textContent ?? null;

  it.each([
    ["says why in place of the empty guide", {}, { p1: failure }, [], failure, null],
    ["keeps saying the guide is not cached yet without a failure", {}, {}, [], expect.stringMatching(/^No schedule data is cached/), null],
    ["says the guide is being prepared while a load runs", {}, { p1: failure }, [task], expect.stringMatching(/^First sync can take/), null],
    ["shows the cached guide with why it was not refreshed", cachedGuide, { p1: failure }, [], null, failure],
  ])("%s", (_, epgByPlaylist, guideErrorByPlaylist, backgroundTasks, status, line) => {
    const streamsWithGuide = streams.map((stream) => ({ ...stream, epg_channel_id: stream.name.toLowerCase() }));
    render(
      <LiveGuideLayout
        {...layoutProps({
          ...withGuide,
          dataByPlaylist: { p1: entry({ categories: [{ category_id: "10", category_name: "News" }], streams: streamsWithGuide, loadedCategoryId: "10" }) },
          epgByPlaylist,
          guideErrorByPlaylist,
          backgroundTasks,
        })}
      />,
    );
    expect(statusText()).toEqual(status);
    expect(errorLine()).toEqual(line);
  });
});
