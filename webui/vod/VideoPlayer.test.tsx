import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { removeFakeShell } from "../test/fakeShell.ts";
import { VideoPlayer, type VideoPlayerProps } from "./VideoPlayer.tsx";

const PROXY_URL = "http://127.0.0.1:4000/stream/p1/stream.mkv";

beforeEach(() => {
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(function (this: HTMLMediaElement) {
    this.dispatchEvent(new Event("play"));
    return Promise.resolve();
  });
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

function renderPlayer(overrides: Partial<VideoPlayerProps> = {}) {
  const props: VideoPlayerProps = {
    src: "http://h/movie/u/p/1.mkv",
    testId: "movie-player",
    mediaType: "Movie",
    title: "Film",
    onProgress: vi.fn(),
    onClose: vi.fn(),
    ...overrides,
  };
  const view = render(<VideoPlayer {...props} />);
  const video = () => view.container.querySelector("video")!;
  return { ...view, props, video };
}

function setMedia(video: HTMLVideoElement, values: Record<string, unknown>) {
  for (const [key, value] of Object.entries(values)) Object.defineProperty(video, key, { value, configurable: true });
}

describe("VideoPlayer", () => {
  it("plays a progressive file through the stream proxy and releases it on close", async () => {
    fakeShell.handle("prepare_stream_proxy", () => ({ id: "p1", url: PROXY_URL }));
    fakeShell.handle("release_stream_proxy", () => null);
    const { video, unmount } = renderPlayer();
    await vi.waitFor(() => expect(video().getAttribute("src")).toBe(PROXY_URL));
    expect(fakeShell.calls[0]).toEqual({
      cmd: "prepare_stream_proxy",
      args: { url: "http://h/movie/u/p/1.mkv", filename: "stream.mkv" },
    });
    // The source is set in the effect that also sets the status, whose render may come later.
    expect((await screen.findByRole("status", { name: "Preparing playback status" })).textContent).toContain("Source: proxied MKV");
    unmount();
    await vi.waitFor(() => expect(fakeShell.calls).toContainEqual({ cmd: "release_stream_proxy", args: { id: "p1" } }));
  });

  it("plays HLS directly and falls back to the direct URL when the proxy cannot be prepared", async () => {
    const hls = renderPlayer({ src: "http://h/a/playlist.m3u8" });
    expect(hls.video().getAttribute("src")).toBe("http://h/a/playlist.m3u8");
    expect(fakeShell.calls.filter((c) => c.cmd === "prepare_stream_proxy")).toEqual([]);
    hls.unmount();

    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    fakeShell.handle("prepare_stream_proxy", () => {
      throw "stream proxy target host is not allowed";
    });
    const direct = renderPlayer({ src: "http://h/film.mp4" });
    await vi.waitFor(() => expect(direct.video().getAttribute("src")).toBe("http://h/film.mp4"));
    expect(warn).toHaveBeenCalledWith("[stream-proxy] prepare failed, falling back to direct source");
  });

  it("reports being stalled after 5 s and fails after 30 s without a frame", async () => {
    removeFakeShell();
    vi.useFakeTimers();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const onFailure = vi.fn();
    renderPlayer({ src: "http://h/film.mp4", onFailure });
    await act(async () => void vi.advanceTimersByTime(5_000));
    expect(screen.getByRole("status").textContent).toContain(
      "Still waiting for provider metadata after 5s · readyState 0/4 · networkState 0 · buffered 0.0s",
    );
    await act(async () => void vi.advanceTimersByTime(25_000));
    expect(screen.getByText("Playback failed")).toBeTruthy();
    expect(
      screen.getByText("Stream did not start. Provider may be blocking browser playback or media is unavailable."),
    ).toBeTruthy();
    expect(warn).toHaveBeenCalledWith("[video-player] playback failed", expect.objectContaining({ phase: "startup-timeout" }));
    expect(onFailure).toHaveBeenCalledWith("Stream did not start. Provider may be blocking browser playback or media is unavailable.");
  });

  it.each([
    [{ supported: false, reason: "HTTP 404 Not Found" }, "The provider's server does not have this video (HTTP 404 Not Found)."],
    [{ supported: false, reason: "HTTP 410 Gone" }, "The provider's server does not have this video (HTTP 410 Gone)."],
    [{ supported: false, reason: "HTTP 500 Internal Server Error" }, "Stream format is not supported by this browser."],
    [{ supported: true, contentLength: 10 }, "Stream format is not supported by this browser."],
  ])("asks the provider again after a failed file, and with %j says %s", async (probe, text) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    fakeShell.handle("prepare_stream_proxy", () => ({ id: "p1", url: PROXY_URL }));
    fakeShell.handle("release_stream_proxy", () => null);
    fakeShell.handle("probe_download_url", () => probe);
    const { video } = renderPlayer({ src: "http://h/movie/u/p/1.mp4" });
    await vi.waitFor(() => expect(video().getAttribute("src")).toBe(PROXY_URL));
    setMedia(video(), { error: { code: 4, message: "unsupported" } });
    fireEvent(video(), new Event("error"));
    expect(await screen.findByText(text)).toBeTruthy();
    expect(fakeShell.calls).toContainEqual({ cmd: "probe_download_url", args: { url: "http://h/movie/u/p/1.mp4" } });
  });

  it("offers to open a failed title outside when the caller can", async () => {
    removeFakeShell();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const onOpenExternally = vi.fn();
    const onFailure = vi.fn();
    const { video } = renderPlayer({ src: "http://h/film.mkv", onOpenExternally, onFailure });
    setMedia(video(), { error: { code: 3, message: "decode" } });
    fireEvent(video(), new Event("error"));
    expect(await screen.findByText("This video format or stream URL could not be played in this window. Try opening it externally.")).toBeTruthy();
    expect(onFailure).toHaveBeenCalledWith("Video codec decode failed.");
    fireEvent.click(screen.getByRole("button", { name: "Open externally" }));
    expect(onOpenExternally).toHaveBeenCalledTimes(1);
  });

  it("retries once through the fallback URL, then shows the failure", async () => {
    removeFakeShell();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const onPlaybackError = vi.fn(async () => "http://h/transcode.mp4");
    const { video } = renderPlayer({ src: "http://h/film.mp4", onPlaybackError });
    setMedia(video(), { error: { code: 4, message: "unsupported" } });
    fireEvent(video(), new Event("error"));
    await vi.waitFor(() => expect(video().getAttribute("src")).toBe("http://h/transcode.mp4"));
    setMedia(video(), { error: { code: 3, message: "decode" } });
    fireEvent(video(), new Event("error"));
    expect(await screen.findByText("Video codec decode failed.")).toBeTruthy();
    expect(onPlaybackError).toHaveBeenCalledTimes(1);
  });

  it("reports completion once and leaves through back after hiding the controls", async () => {
    removeFakeShell();
    const { video, props } = renderPlayer({ src: "http://h/film.mp4" });
    video().currentTime = 120;
    setMedia(video(), { duration: 120 });
    fireEvent(video(), new Event("ended"));
    fireEvent(video(), new Event("ended"));
    const completions = vi.mocked(props.onProgress).mock.calls.filter((c) => c[2] === true);
    expect(completions).toEqual([[120, 120, true]]);

    fireEvent.keyDown(window, { key: "ArrowUp" });
    expect(screen.getByRole("button", { name: "Rewind 60 seconds" })).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("button", { name: "Rewind 60 seconds" })).toBeNull();
    expect(props.onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });

  it("reports no position before the start and the resume seek, and the last one when it goes away", async () => {
    removeFakeShell();
    const { video, props, unmount } = renderPlayer({ src: "http://h/film.mp4", resumePosition: 2_700 });
    setMedia(video(), { duration: 6_000 });
    fireEvent(video(), new Event("timeupdate"));
    fireEvent(video(), new Event("pause"));
    expect(props.onProgress).not.toHaveBeenCalled();

    fireEvent(video(), new Event("loadedmetadata"));
    expect(video().currentTime).toBe(2_700);
    await vi.waitFor(() => expect(screen.queryByRole("status")).toBeNull());
    video().currentTime = 2_712;
    unmount();
    expect(props.onProgress).toHaveBeenLastCalledWith(2_712, 6_000);
  });

  it("clamps seeking to the start and to the duration read from the metadata", async () => {
    removeFakeShell();
    const { video } = renderPlayer({ src: "http://h/film.mp4", metadata: ["2019", "1h 45m", "Drama"] });
    video().currentTime = 5;
    fireEvent.keyDown(window, { key: "ArrowLeft" });
    expect(video().currentTime).toBe(0);
    video().currentTime = 6290;
    fireEvent.keyDown(window, { key: "ArrowDown" });
    expect(video().currentTime).toBe(6300);
    expect(screen.getByText(/01:45:00 \/ 01:45:00|\/ 01:45:00/)).toBeTruthy();
  });

  it("still starts the film when the first frame or the proxy's first byte came before the metadata", async () => {
    const play = vi.mocked(HTMLMediaElement.prototype.play);
    const cases: { name: string; before: (video: HTMLVideoElement) => Promise<void> }[] = [
      {
        name: "a frame shown",
        before: async (video) => {
          setMedia(video, { readyState: 4, videoWidth: 320 });
          await act(async () => void vi.advanceTimersByTime(250));
        },
      },
      {
        name: "the proxy's first byte",
        before: async () => {
          await act(async () => void fakeShell.emit("stream-proxy://started", { id: "p1" }));
        },
      },
    ];
    for (const { name, before } of cases) {
      vi.useFakeTimers();
      fakeShell.handle("prepare_stream_proxy", () => ({ id: "p1", url: PROXY_URL }));
      fakeShell.handle("release_stream_proxy", () => null);
      play.mockClear();
      const { video, unmount } = renderPlayer();
      await vi.waitFor(() => expect(video().getAttribute("src")).toBe(PROXY_URL));
      await before(video());
      fireEvent(video(), new Event("loadedmetadata"));
      expect(play, name).toHaveBeenCalledTimes(1);
      unmount();
      vi.useRealTimers();
    }
  });

  it("shows the empty-URL failure at once", () => {
    renderPlayer({ src: "" });
    expect(screen.getByText("No video URL")).toBeTruthy();
    expect(screen.getByText("This item has no playable stream URL.")).toBeTruthy();
  });

  it("hands the title to an Android host's player and follows its close event", async () => {
    removeFakeShell();
    const playVideo = vi.fn((_request: string) => JSON.stringify({ ok: true, attemptId: " a1 " }));
    (window as unknown as { OrvaneAndroidPlayer?: unknown }).OrvaneAndroidPlayer = { playVideo };
    try {
      const { props } = renderPlayer({ src: "http://h/film.mkv", resumePosition: 30 });
      await vi.waitFor(() => expect(playVideo).toHaveBeenCalledTimes(1));
      expect(JSON.parse(playVideo.mock.calls[0]![0])).toMatchObject({ src: "http://h/film.mkv", resumePosition: 30 });
      window.dispatchEvent(new CustomEvent("orvane-native-video-closed", { detail: { attemptId: "other", ended: true } }));
      expect(props.onClose).not.toHaveBeenCalled();
      window.dispatchEvent(
        new CustomEvent("orvane-native-video-closed", {
          detail: { attemptId: "a1", positionSeconds: 50, durationSeconds: 60, ended: true },
        }),
      );
      expect(props.onProgress).toHaveBeenCalledWith(50, 60, true);
      expect(props.onClose).toHaveBeenCalledTimes(1);
    } finally {
      delete (window as unknown as { OrvaneAndroidPlayer?: unknown }).OrvaneAndroidPlayer;
    }
  });
});
