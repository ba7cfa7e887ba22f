import { act, fireEvent, render, screen } from "@testing-library/react";
import { useEffect } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { clearDownloadRecords, listDownloadRecords, saveDownloadRecord, type DownloadRecord } from "../media/downloads.ts";
import { downloadActionView, downloadBadgeText, useDownloads, type DownloadTarget } from "./useDownloads.ts";

const target: DownloadTarget = {
  id: "vod:p1:1",
  type: "vod",
  playlistId: "p1",
  itemId: "1",
  title: "Film",
  fileName: "Film.mp4",
  url: "http://h/movie/u/p/1.mp4",
};

function DownloadButton({ offer = true }: { offer?: boolean }) {
  const downloads = useDownloads();
  const { ensureProbe } = downloads;
  useEffect(() => ensureProbe(target, true), [ensureProbe]);
  const record = downloads.recordOf(target.id);
  const view = downloadActionView(record, downloads.probes[target.id], offer);
  return (
    <>
      <button type="button" disabled={!view.enabled} onClick={() => void downloads.press(target, offer)}>
        {view.label}
      </button>
      <span data-testid="badge">{downloadBadgeText(record) ?? ""}</span>
    </>
  );
}

const entry = (over: object) => ({
  id: target.id,
  fileName: "Film.mp4",
  type: "vod",
  playlistId: "p1",
  itemId: "1",
  title: "Film",
  ...over,
});

beforeEach(async () => {
  await clearDownloadRecords();
  fakeShell.handle("list_downloads", () => []);
});

describe("download action", () => {
  it.each([
    [{ supported: true, contentLength: 0, contentType: "video/mp4" }],
    [{ supported: true, contentLength: 100, contentType: "application/x-mpegURL" }],
  ])("stays unavailable for the probe %j", async (probe) => {
    fakeShell.handle("probe_download_url", () => probe);
    render(<DownloadButton />);
    expect(await screen.findByRole("button", { name: "Download unavailable" })).toHaveProperty("disabled", true);
  });

  it("downloads after a fresh probe, follows progress and stops", async () => {
    const probe = { supported: true, contentLength: 10_000_000, contentType: "video/mp4", acceptsRanges: true, etag: '"e"' };
    fakeShell.handle("probe_download_url", () => probe);
    let finish: (value: unknown) => void = () => {};
    fakeShell.handle("start_download", () => new Promise((resolve) => (finish = resolve)));
    fakeShell.handle("cancel_download", () => null);
    render(<DownloadButton />);
    fireEvent.click(await screen.findByRole("button", { name: "Download" }));
    await vi.waitFor(() => expect(fakeShell.calls.some((c) => c.cmd === "start_download")).toBe(true));
    expect(fakeShell.calls.find((c) => c.cmd === "start_download")?.args).toEqual({
      request: { ...target, contentLength: 10_000_000, acceptsRanges: true, etag: '"e"' },
    });
    await act(async () => {
      fakeShell.emit("download://progress", entry({ state: "downloading", bytesDownloaded: 3_500_000, bytesTotal: 10_000_000, updatedAt: Date.now() + 1 }));
    });
    expect(await screen.findByRole("button", { name: "Stop download 35%" })).toBeTruthy();
    expect(screen.getByTestId("badge").textContent).toBe("Downloading 35%");

    fireEvent.click(screen.getByRole("button", { name: "Stop download 35%" }));
    await vi.waitFor(() => expect(fakeShell.calls).toContainEqual({ cmd: "cancel_download", args: { id: target.id } }));
    expect(await screen.findByRole("button", { name: "Clean up download 35%" })).toBeTruthy();
    await act(async () => finish(null));
  });

  it("records a failed start as an error", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    fakeShell.handle("probe_download_url", () => ({ supported: true, contentLength: 5 }));
    fakeShell.handle("start_download", () => {
      throw "Failed to download: connection refused";
    });
    render(<DownloadButton />);
    fireEvent.click(await screen.findByRole("button", { name: "Download" }));
    expect(await screen.findByRole("button", { name: "Clean up download 0%" })).toBeTruthy();
    expect((await listDownloadRecords())[0]).toMatchObject({ state: "error", error: "Failed to download: connection refused" });
    expect(console.warn).toHaveBeenCalledWith("[downloads] movie download failed", "Failed to download: connection refused");
  });

  it("cleans up an error record: native entry and local record", async () => {
    const failed: DownloadRecord = { id: target.id, type: "vod", playlistId: "p1", itemId: "1", title: "Film", state: "error", updatedAt: 1 };
    await saveDownloadRecord(failed);
    fakeShell.handle("delete_download", () => null);
    render(<DownloadButton />);
    fireEvent.click(await screen.findByRole("button", { name: "Clean up download" }));
    await vi.waitFor(() => expect(fakeShell.calls).toContainEqual({ cmd: "delete_download", args: { id: target.id } }));
    await vi.waitFor(async () => expect(await listDownloadRecords()).toEqual([]));
  });

  it("does not offer a film that would need VLC", async () => {
    fakeShell.handle("probe_download_url", () => ({ supported: true, contentLength: 5 }));
    render(<DownloadButton offer={false} />);
    await vi.waitFor(() => expect(fakeShell.calls.some((c) => c.cmd === "probe_download_url")).toBe(true));
    expect(await screen.findByRole("button", { name: "Download unavailable" })).toBeTruthy();
  });
});
