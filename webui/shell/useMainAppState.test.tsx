import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { streamsOfCategory, withFavoritesCategory } from "./pendingSubsystems.ts";
import { SAVED_APP_STATE_KEY, readSavedAppState } from "../sources/savedAppState.ts";
import { useMainAppState, type MainAppData, type PlaylistLiveData } from "./useMainAppState.ts";

function liveData(fields: Partial<PlaylistLiveData> = {}): PlaylistLiveData {
  return {
    categories: [{ category_id: "c1" }, { category_id: "c2" }],
    streams: [],
    loading: false,
    error: null,
    synced: true,
    loadedCategoryId: null,
    streamsLoading: false,
    ...fields,
  };
}

function appData(ids: string[], fields: Partial<PlaylistLiveData> = {}): MainAppData {
  return {
    playlists: ids.map((id) => ({ id })),
    dataByPlaylist: Object.fromEntries(ids.map((id) => [id, liveData(fields)])),
    favoritesByPlaylist: {},
    loadLiveCategoryStreams: vi.fn(async () => {}),
    sync: vi.fn(),
  };
}

function setup(initial: MainAppData) {
  const helpers = { withFavoritesCategory, streamsOfCategory, stopNativePreview: vi.fn(), startWatchHistorySync: vi.fn() };
  const hook = renderHook(({ data }) => useMainAppState(data, helpers), { initialProps: { data: initial } });
  return { ...hook, helpers };
}

beforeEach(() => localStorage.clear());

describe("main application state", () => {
  it("opens the guide on the first source and its first real category without a saved record, and saves it", () => {
    const data = appData(["p1", "p2"]);
    const { result, helpers } = setup(data);
    expect(result.current).toMatchObject({ currentPage: "epg", selectedPlaylistId: "p1", selectedCategoryId: "c1" });
    expect(data.loadLiveCategoryStreams).toHaveBeenCalledWith("p1", "c1");
    expect(helpers.startWatchHistorySync).toHaveBeenCalledTimes(1);
    expect(readSavedAppState()).toMatchObject({ currentPage: "epg", selectedPlaylistId: "p1", selectedCategoryId: "c1" });
    expect(result.current.initialEpgLoading).toBe(true);
  });

  it("neither restores nor saves for an account without sources", () => {
    setup(appData([]));
    expect(localStorage.getItem(SAVED_APP_STATE_KEY)).toBeNull();
  });

  it("selects a category for the guide from the search page but only the section state on the films page", () => {
    const { result } = setup(appData(["p1", "p2"]));
    act(() => result.current.onNavItemClick({ id: "search" }));
    expect(result.current).toMatchObject({ currentPage: "search", sidebarState: 2 });
    act(() => result.current.onCategorySelect("p2", "c2"));
    expect(result.current).toMatchObject({ selectedPlaylistId: "p2", selectedCategoryId: "c2", sidebarState: 0 });

    act(() => result.current.onNavItemClick({ id: "movies" }));
    act(() => result.current.onCategorySelect("p1", "c1"));
    expect(result.current).toMatchObject({
      selectedPlaylistId: "p2",
      moviesSectionState: { selectedPlaylistId: "p1", selectedCategoryId: "c1" },
      sidebarState: 2,
    });
  });

  it("scrolls the guide back first on Escape and closes the sidebar only on the next one", () => {
    const { result } = setup(appData(["p1"]));
    const scroller = document.createElement("div");
    scroller.dataset.testid = "epg-scroll-container";
    document.body.append(scroller);
    scroller.scrollLeft = 300;
    let scrolled = 0;
    scroller.addEventListener("scroll", () => scrolled++);
    act(() => result.current.toggleSidebar());
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(scroller.scrollLeft).toBe(0);
    expect(scrolled).toBe(1);
    expect(result.current.sidebarState).toBe(2);
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(result.current.sidebarState).toBe(0);
    scroller.remove();
  });

  it("leaves Escape and Backspace typed into a field to the field", () => {
    const { result } = setup(appData(["p1"]));
    act(() => result.current.toggleSidebar());
    const fields = [document.createElement("input"), document.createElement("textarea"), document.createElement("div")];
    fields[2]!.setAttribute("contenteditable", "true");
    for (const field of fields) {
      document.body.append(field);
      for (const key of ["Backspace", "Escape"]) {
        const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
        act(() => void field.dispatchEvent(event));
        expect(event.defaultPrevented, `${key} in ${field.tagName}`).toBe(false);
      }
      field.remove();
    }
    expect(result.current.sidebarState).toBe(2);
    const checkbox = Object.assign(document.createElement("input"), { type: "checkbox" });
    document.body.append(checkbox);
    act(() => void checkbox.dispatchEvent(new KeyboardEvent("keydown", { key: "Backspace", bubbles: true })));
    expect(result.current.sidebarState).toBe(0);
    checkbox.remove();
  });

  it("plays a channel in the bar, then full screen, and closes the preview when its source is deleted", () => {
    const { result, rerender, helpers } = setup(appData(["p1", "p2"]));
    act(() => result.current.onCategorySelect("p2", "c1"));
    const channel = { id: 7, name: "News", streamIcon: "i", url: "u" };
    act(() => result.current.onCurrentProgramActivate(channel));
    expect(result.current).toMatchObject({
      previewMode: "bar",
      previewChannel: { id: "7" },
      playingLocation: { playlistId: "p2", categoryId: "c1", channelId: "7" },
    });
    act(() => result.current.onCurrentProgramActivate(channel));
    expect(result.current.previewMode).toBe("fullscreen");

    rerender({ data: appData(["p1"]) });
    expect(result.current).toMatchObject({ selectedPlaylistId: "p1", previewMode: "none", previewChannel: null });
    expect(helpers.stopNativePreview).toHaveBeenCalled();
  });

  it("moves the focused index to the channel with the given key among the category's channels by name", () => {
    const streams = [
      { stream_id: 3, name: "Charlie", category_id: "c1" },
      { stream_id: 1, name: "Alpha", category_id: "c1" },
      { stream_id: 2, name: "Bravo", category_id: "c2" },
    ];
    const { result } = setup(appData(["p1"], { streams, loadedCategoryId: "c1" }));
    act(() => result.current.onChannelFocusChange("stream_3"));
    expect(result.current.focusedChannelIdx).toBe(1);
    act(() => result.current.onChannelFocusChange("stream_2"));
    expect(result.current.focusedChannelIdx).toBe(1);
  });
});
