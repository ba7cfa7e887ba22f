import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ChannelPreview } from "./ChannelPreview.tsx";
import { channelInitials } from "./liveText.ts";
import type { NativeLivePlaybackRequest } from "./nativeLiveDriver.ts";
import { endLiveActionPolling } from "../test/liveActionPolling.ts";
import { START_DEGRADED_MS, START_FAILED_MS } from "./webPlayback.ts";

const LINUX_UA = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)";
const xtream = { id: "p1", name: "X", type: "xstream", url: "http://127.0.0.1:9", username: "u", password: "p", enabled: true };
const flush = () => act(() => new Promise((r) => setTimeout(r, 0)));
const nativeCommands = () => fakeShell.calls.map((c) => c.cmd).filter((c) => c.startsWith("native_") && c !== "native_take_live_action");

beforeEach(() => {
  vi.spyOn(navigator, "userAgent", "get").mockReturnValue(LINUX_UA);
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
  fakeShell.handle("native_take_live_action", () => null);
  fakeShell.handle("prepare_stream_proxy", () => ({ id: "s1", url: "http://127.0.0.1:5/stream/s1/stream.ts" }));
  fakeShell.handle("release_stream_proxy", () => null);
  let n = 0;
  fakeShell.handle("native_play_live", () => ({ ok: true, attemptId: `windows-attempt-${++n}` }));
  fakeShell.handle("native_update_live", () => null);
  fakeShell.handle("native_stop_live", () => null);
});

afterEach(async () => {
  await endLiveActionPolling();
  vi.restoreAllMocks();
});

describe("channelInitials", () => {
  it.each([
    ["Fox News HD", "FN"],
    ["bbc", "B"],
    ["", "TV"],
    ["!!", "TV"],
  ])("%s -> %s", (name, initials) => expect(channelInitials(name)).toBe(initials));
});

describe("native preview on the desktop shell", () => {
  it("previews an Xtream channel with the .ts URL, falls back to .m3u8, and moves between channels without a stop", async () => {
    const ready = vi.fn();
    const { rerender } = render(
      <ChannelPreview playlist={xtream} channel={{ id: "stream_1", name: "One" }} onClose={() => {}} onStreamReady={ready} />,
    );
    await flush();
    const play = fakeShell.calls.find((c) => c.cmd === "native_play_live")!.args as { request: NativeLivePlaybackRequest };
    expect(play.request).toMatchObject({
      mode: "preview",
      title: "One",
      channelId: "stream_1",
      playlistId: "p1",
      fallbackUrl: "http://127.0.0.1:9/live/u/p/1.m3u8",
    });
    expect(play.request.url).toMatch(/^http:\/\/127\.0\.0\.1:5\/stream\/s1\//);
    expect(fakeShell.calls.find((c) => c.cmd === "prepare_stream_proxy")!.args).toEqual({ url: "http://127.0.0.1:9/live/u/p/1.ts", filename: "stream.ts" });
    expect(ready).toHaveBeenCalledTimes(1);
    expect(document.documentElement.classList.contains("orvane-native-surface-transparent")).toBe(true);

    // Unchanged bounds are not sent again.
    await act(() => new Promise((r) => setTimeout(r, 600)));
    expect(nativeCommands()).toEqual(["native_play_live"]);

    rerender(<ChannelPreview playlist={xtream} channel={{ id: "stream_2", name: "Two" }} onClose={() => {}} />);
    await flush();
    await flush();
    expect(nativeCommands()).toEqual(["native_play_live", "native_update_live"]);
  });

  it("a modal dialog stops the preview and closing it starts a new one", async () => {
    render(<ChannelPreview playlist={xtream} channel={{ id: "stream_1", name: "One" }} onClose={() => {}} />);
    await flush();
    const dialog = document.createElement("div");
    dialog.setAttribute("role", "dialog");
    dialog.setAttribute("aria-modal", "true");
    await act(async () => {
      document.body.appendChild(dialog);
    });
    await act(() => new Promise((r) => setTimeout(r, 100)));
    expect(nativeCommands()).toContain("native_stop_live");
    await act(async () => {
      dialog.remove();
    });
    await flush();
    await flush();
    expect(nativeCommands().filter((c) => c === "native_play_live")).toHaveLength(2);
  });

  it("opens full screen on the player's own action only for its attempt", async () => {
    const open = vi.fn();
    render(<ChannelPreview playlist={xtream} channel={{ id: "stream_1", name: "One" }} onClose={() => {}} onOpenFullscreen={open} />);
    await flush();
    await flush();
    act(() => {
      window.dispatchEvent(new CustomEvent("orvane-native-live-action", { detail: { action: "fullscreen", attemptId: "windows-attempt-9" } }));
    });
    expect(open).not.toHaveBeenCalled();
    act(() => {
      window.dispatchEvent(new CustomEvent("orvane-native-live-action", { detail: { action: "fullscreen", attemptId: "windows-attempt-1" } }));
    });
    expect(open).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("button", { name: "Open One full screen" })).toBeTruthy();
  });

  it("drops its start-up deadlines on the player's first frame", async () => {
    const deadlines: unknown[] = [];
    let starting = true;
    const realSetTimeout = globalThis.setTimeout;
    vi.spyOn(globalThis, "setTimeout").mockImplementation(((run: () => void, ms?: number) => {
      const id = realSetTimeout(run, ms);
      if (starting && (ms === START_DEGRADED_MS || ms === START_FAILED_MS)) deadlines.push(id);
      return id;
    }) as typeof globalThis.setTimeout);
    const cleared = vi.spyOn(globalThis, "clearTimeout");
    render(<ChannelPreview playlist={xtream} channel={{ id: "stream_1", name: "One" }} onClose={() => {}} />);
    await flush();
    await flush();
    starting = false;
    expect(deadlines).toHaveLength(2);
    act(() => {
      window.dispatchEvent(
        new CustomEvent("orvane-native-live-playback", { detail: { event: "first-frame", channelId: "stream_1", attemptId: "windows-attempt-1" } }),
      );
    });
    const clearedIds = cleared.mock.calls.map(([id]) => id);
    expect(deadlines.filter((id) => !clearedIds.includes(id as never))).toEqual([]);
  });
});

describe("web preview", () => {
  it("shows the message of a channel without a stream URL with a close button", async () => {
    delete (window as unknown as Record<string, unknown>).__ORVANE_INTERNALS__;
    delete (window as unknown as Record<string, unknown>).__ORVANE__;
    const close = vi.fn();
    render(<ChannelPreview playlist={{ ...xtream, password: "" }} channel={{ id: "stream_1", name: "One" }} onClose={close} />);
    await flush();
    expect(screen.getByText("No stream URL")).toBeTruthy();
    act(() => screen.getByRole("button", { name: "Close preview" }).click());
    expect(close).toHaveBeenCalled();
  });
});
