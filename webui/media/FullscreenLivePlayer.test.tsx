import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FullscreenLivePlayer, type FullscreenLivePlayerProps } from "./FullscreenLivePlayer.tsx";
import type { ChannelHistoryEntry } from "./liveCatalogue.ts";
import type { NativeLivePlaybackRequest } from "./nativeLiveDriver.ts";
import { endLiveActionPolling } from "../test/liveActionPolling.ts";

const LINUX_UA = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)";
const xtream = { id: "p1", name: "X", type: "xstream", url: "http://127.0.0.1:9", username: "u", password: "p", enabled: true };
const flush = async () => {
  for (let i = 0; i < 4; i++) await act(() => new Promise((r) => setTimeout(r, 0)));
};
const nativeCommands = () => fakeShell.calls.map((c) => c.cmd).filter((c) => c.startsWith("native_") && c !== "native_take_live_action");
const lastRequest = (cmd: string) => (fakeShell.calls.filter((c) => c.cmd === cmd).at(-1)!.args as { request: NativeLivePlaybackRequest }).request;
const entry = (i: number): ChannelHistoryEntry => ({ playlistId: "p1", channelId: `stream_${i}`, name: `C${i}`, lastPlayedAt: new Date().toISOString(), categoryId: "1" });

function props(overrides: Partial<FullscreenLivePlayerProps> = {}): FullscreenLivePlayerProps {
  return {
    playlist: xtream,
    channel: { id: "stream_1", name: "One" },
    currentProgram: { title: "News", start: 1000, stop: 2000 },
    onBackToBar: vi.fn(),
    onHistorySelect: vi.fn(),
    onClearHistory: vi.fn(),
    onToggleFavorite: vi.fn(),
    ...overrides,
  };
}

beforeEach(() => {
  vi.spyOn(navigator, "userAgent", "get").mockReturnValue(LINUX_UA);
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
  fakeShell.handle("native_take_live_action", () => null);
  fakeShell.handle("prepare_stream_proxy", () => ({ id: "s1", url: "http://127.0.0.1:5/stream/s1/stream.ts" }));
  fakeShell.handle("release_stream_proxy", () => null);
  fakeShell.handle("native_play_live", () => ({ ok: true, attemptId: "windows-attempt-1" }));
  fakeShell.handle("native_update_live", () => null);
  fakeShell.handle("native_stop_live", () => null);
});

afterEach(async () => {
  // The player stops its native playback a tick after removal: let that reach this test's shell.
  cleanup();
  await new Promise((r) => setTimeout(r, 0));
  await endLiveActionPolling();
  vi.restoreAllMocks();
});

describe("native full screen on the desktop shell", () => {
  it("plays once with the programme details, then sends programme and channel changes as updates", async () => {
    const p = props();
    const { rerender } = render(<FullscreenLivePlayer {...p} />);
    await flush();
    expect(nativeCommands()).toEqual(["native_play_live"]);
    expect(lastRequest("native_play_live")).toMatchObject({
      mode: "fullscreen",
      title: "One",
      channelName: "One",
      programTitle: "News",
      subtitle: "News",
      fallbackUrl: "http://127.0.0.1:9/live/u/p/1.m3u8",
      canToggleFavorite: true,
      history: [],
    });

    rerender(<FullscreenLivePlayer {...p} currentProgram={{ title: "Weather", start: 2000, stop: 3000 }} />);
    await flush();
    expect(nativeCommands()).toEqual(["native_play_live", "native_update_live"]);
    expect(lastRequest("native_update_live").programTitle).toBe("Weather");

    rerender(<FullscreenLivePlayer {...p} channel={{ id: "stream_2", name: "Two" }} currentProgram={null} />);
    await flush();
    expect(nativeCommands()).toEqual(["native_play_live", "native_update_live", "native_update_live"]);
    expect(lastRequest("native_update_live").channelId).toBe("stream_2");
  });

  it("takes actions of its own channel, adopting a new attempt, and ignores those of another", async () => {
    const history = Array.from({ length: 25 }, (_, i) => entry(i + 10));
    const p = props({ history });
    render(<FullscreenLivePlayer {...p} />);
    await flush();
    const act_ = (detail: object) => act(() => void window.dispatchEvent(new CustomEvent("orvane-native-live-action", { detail })));
    act_({ action: "toggle-favorite", attemptId: "windows-attempt-0", sourceChannelId: "stream_9" });
    expect(p.onToggleFavorite).not.toHaveBeenCalled();
    act_({ action: "toggle-favorite", attemptId: "windows-attempt-5", sourceChannelId: "stream_1", sourcePlaylistId: "p1" });
    expect(p.onToggleFavorite).toHaveBeenCalledTimes(1);
    act_({ action: "history-select", attemptId: "windows-attempt-5", playlistId: "p1", channelId: "stream_32" });
    expect(p.onHistorySelect).not.toHaveBeenCalled();
    act_({ action: "history-select", attemptId: "windows-attempt-5", playlistId: "p1", channelId: "stream_12" });
    expect(p.onHistorySelect).toHaveBeenCalledWith("p1", history[2]);
    act_({ action: "guide", attemptId: "windows-attempt-5" });
    expect(p.onBackToBar).toHaveBeenCalledTimes(1);
    // Leaving hands the running player over to the bar's preview instead of stopping it.
    expect(nativeCommands()).not.toContain("native_stop_live");
  });

  it("falls back to the web preview when the native player reports an error", async () => {
    render(<FullscreenLivePlayer {...props()} />);
    await flush();
    act(() => {
      window.dispatchEvent(
        new CustomEvent("orvane-native-live-playback", {
          detail: { attemptId: "windows-attempt-1", channelId: "stream_1", engine: "windows-libmpv", event: "error", errorCode: "network" },
        }),
      );
    });
    await flush();
    expect(nativeCommands()).toContain("native_stop_live");
    expect(screen.getByText(/Loading One…|Stream|HLS playback not supported/)).toBeTruthy();
  });
});

describe("overlay keys", () => {
  it("Escape walks back through the menus, hides the overlay and then leaves; hidden, ArrowLeft is left alone", async () => {
    fakeShell.handle("native_play_live", () => ({ ok: false }));
    const p = props();
    render(<FullscreenLivePlayer {...p} />);
    await flush();
    fireEvent.click(screen.getByTestId("fullscreen-tools-button"));
    expect(screen.getByRole("menu", { name: "Tools" })).toBeTruthy();
    expect((screen.getByRole("menuitem", { name: /Audio/ }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("menuitem", { name: /CC/ }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getByTestId("broadcast-overlay").getAttribute("aria-hidden")).toBe("true");
    const arrow = new KeyboardEvent("keydown", { key: "ArrowLeft", bubbles: true, cancelable: true });
    window.dispatchEvent(arrow);
    expect(arrow.defaultPrevented).toBe(false);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(p.onBackToBar).toHaveBeenCalledTimes(1);
  });

  // A player that failed its native start, with the overlay a pointer at (10, 10) showed hidden
  // again by Escape.
  async function playerWithHiddenOverlay() {
    fakeShell.handle("native_play_live", () => ({ ok: false }));
    render(<FullscreenLivePlayer {...props()} />);
    await flush();
    const overlay = screen.getByTestId("broadcast-overlay");
    const player = overlay.parentElement!;
    fireEvent.mouseMove(player, { clientX: 10, clientY: 10 });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(overlay.getAttribute("aria-hidden")).toBe("true");
    return { overlay, player };
  }

  it("shows the hidden overlay when the mouse moves over the picture, not when the pointer rests", async () => {
    const { overlay, player } = await playerWithHiddenOverlay();
    fireEvent.mouseMove(player, { clientX: 10, clientY: 10 });
    expect(overlay.getAttribute("aria-hidden")).toBe("true");
    fireEvent.mouseMove(player, { clientX: 40, clientY: 12 });
    expect(overlay.getAttribute("aria-hidden")).toBe("false");
  });

  it("keeps the overlay that a move showed when the click it moved for follows, and hides it on the next", async () => {
    const { overlay, player } = await playerWithHiddenOverlay();
    fireEvent.mouseMove(player, { clientX: 300, clientY: 200 });
    fireEvent.click(player, { clientX: 300, clientY: 200 });
    expect(overlay.getAttribute("aria-hidden")).toBe("false");
    fireEvent.click(player, { clientX: 300, clientY: 200 });
    expect(overlay.getAttribute("aria-hidden")).toBe("true");
    fireEvent.click(player, { clientX: 300, clientY: 200 });
    expect(overlay.getAttribute("aria-hidden")).toBe("false");
  });
});
