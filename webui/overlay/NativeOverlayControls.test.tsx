import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { OverlayWindowPage, type NativeOverlayState } from "./NativeOverlayControls.tsx";

type Listener = (event: { data: unknown }) => void;
let listeners: Set<Listener>;
let posted: unknown[];

function deliver(state: NativeOverlayState) {
  act(() => {
    for (const listener of listeners) listener({ data: state });
  });
}

const controls = (attemptId: string, audio = 2) => ({
  attemptId,
  audioTracks: Array.from({ length: audio }, (_, i) => ({ id: `audio:${i + 1}`, label: `Track ${i + 1}`, selected: i === 0 })),
  textTracks: [],
  selectedAudioTrackId: "audio:1",
  selectedTextTrackId: null,
  capabilities: { audioTracks: true, textTracks: false, pictureInPicture: false },
});

const base = (extra: Partial<NativeOverlayState> = {}): NativeOverlayState => ({
  attemptId: "windows-attempt-1",
  playlistId: "p1",
  channel: { id: "stream_1", name: "One" },
  currentProgram: null,
  nextProgram: null,
  isFavorite: false,
  canToggleFavorite: false,
  history: Array.from({ length: 12 }, (_, i) => ({ playlistId: "p1", channelId: `stream_${i + 1}`, name: `C${i + 1}`, number: String(i + 1) })),
  liveControls: controls("windows-attempt-1"),
  showOverlay: true,
  ...extra,
});

beforeEach(() => {
  delete (window as unknown as Record<string, unknown>).__ORVANE_INTERNALS__;
  delete (window as unknown as Record<string, unknown>).__ORVANE__;
  listeners = new Set();
  posted = [];
  (window as unknown as { chrome: unknown }).chrome = {
    webview: {
      postMessage: (m: unknown) => posted.push(m),
      addEventListener: (_: string, l: Listener) => listeners.add(l),
      removeEventListener: (_: string, l: Listener) => listeners.delete(l),
    },
  };
});

describe("overlay window page", () => {
  it("renders nothing before the first state, then the overlay with at most 10 recent channels, never the current one", () => {
    render(<OverlayWindowPage />);
    expect(screen.queryByTestId("broadcast-overlay")).toBeNull();
    deliver(base());
    const recent = screen.getAllByRole("button").filter((b) => /\d+ C\d+$/.test(b.textContent ?? ""));
    expect(recent).toHaveLength(10);
    expect(recent.some((b) => (b.textContent ?? "").endsWith(" C1"))).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: /3 C3/ }));
    expect(posted.at(-1)).toEqual({
      action: "history-select",
      playlistId: "p1",
      channelId: "stream_3",
      sourcePlaylistId: "p1",
      sourceChannelId: "stream_1",
      attemptId: "windows-attempt-1",
    });
    fireEvent.click(screen.getByRole("button", { name: /Clear/ }));
    expect(posted.at(-1)).toMatchObject({ action: "clear-history" });
    expect(screen.queryByRole("button", { name: /3 C3/ })).toBeNull();
  });

  it("without a toggle the favourite button is disabled; a track choice is posted for the attempt", () => {
    render(<OverlayWindowPage />);
    deliver(base());
    fireEvent.click(screen.getByTestId("fullscreen-tools-button"));
    const favorite = screen.getByRole("menuitem", { name: /Add Favorite/ }) as HTMLButtonElement;
    expect(favorite.disabled).toBe(true);
    fireEvent.click(favorite);
    expect(posted.some((m) => (m as { action: string }).action === "toggle-favorite")).toBe(false);
    fireEvent.click(screen.getByRole("menuitem", { name: /Audio/ }));
    fireEvent.click(screen.getByRole("menuitemradio", { name: /Track 2/ }));
    expect(posted.at(-1)).toEqual({ action: "select-audio-track", trackId: "audio:2", attemptId: "windows-attempt-1" });
  });

  it("a state without showOverlay updates the tracks but keeps the overlay hidden; a new attempt empties them first", () => {
    vi.useFakeTimers();
    render(<OverlayWindowPage />);
    deliver(base({ liveControls: controls("windows-attempt-1", 1) }));
    act(() => void vi.advanceTimersByTime(6000));
    expect(screen.getByTestId("broadcast-overlay").getAttribute("aria-hidden")).toBe("true");
    deliver(base({ showOverlay: false, liveControls: controls("windows-attempt-1", 3) }));
    expect(screen.getByTestId("broadcast-overlay").getAttribute("aria-hidden")).toBe("true");
    deliver(base({ attemptId: "windows-attempt-2", liveControls: null }));
    fireEvent.click(screen.getByTestId("fullscreen-tools-button"));
    expect((screen.getByRole("menuitem", { name: /Audio/ }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("Escape with the overlay hidden asks for the guide", () => {
    vi.useFakeTimers();
    render(<OverlayWindowPage />);
    deliver(base());
    act(() => void vi.advanceTimersByTime(6000));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(posted.at(-1)).toEqual({ action: "guide", sourcePlaylistId: "p1", sourceChannelId: "stream_1", attemptId: "windows-attempt-1" });
  });
});
