import { beforeEach, describe, expect, it } from "vitest";
import { removeFakeShell } from "../test/fakeShell.ts";
import {
  activeDownloads,
  clearDownloadRecords,
  downloadId,
  downloadPercent,
  isAcceptableProbe,
  isDownloadableUrl,
  listDownloadRecords,
  playableSource,
  probeDownload,
  removeDownloadRecord,
  saveDownloadRecord,
  startDownload,
  storeCatalogEntry,
  type DownloadRecord,
} from "./downloads.ts";

beforeEach(async () => {
  await clearDownloadRecords();
});

const record = (over: Partial<DownloadRecord>): DownloadRecord => ({
  id: "vod:p1:1",
  type: "vod",
  playlistId: "p1",
  itemId: "1",
  title: "Film",
  state: "downloading",
  updatedAt: 1_000,
  ...over,
});

describe("download rules", () => {
  it.each([
    ["http://h/movie/u/p/1.mp4", true],
    ["http://h/movie/u/p/1.MKV?token=1", true],
    ["films/one.webm#t=3", true],
    ["http://h/movie/u/p/1.ts", false],
    ["http://h/live/1.m3u8", false],
    ["http://h/get.mp4?type=application/vnd.apple.mpegurl", false],
    ["", false],
  ])("%s downloadable: %s", (url, ok) => {
    expect(isDownloadableUrl(url)).toBe(ok);
  });

  it.each([
    [{ supported: true, contentLength: 10, contentType: "video/mp4" }, true],
    [{ supported: true, contentLength: 10 }, true],
    [{ supported: true, contentLength: 0, contentType: "video/mp4" }, false],
    [{ supported: true, contentLength: 10, contentType: "application/x-mpegURL" }, false],
    [{ supported: false, contentLength: 10 }, false],
  ])("probe %j acceptable: %s", (probe, ok) => {
    expect(isAcceptableProbe(probe)).toBe(ok);
  });

  it("names downloads, counts percentages and picks the played source", () => {
    expect(downloadId("vod", "p1", "9")).toBe("vod:p1:9");
    expect(downloadId("series", "p1", "4", "77")).toBe("series:p1:4:77");
    expect(downloadPercent(record({ bytesDownloaded: 3_500_000, bytesTotal: 10_000_000 }))).toBe(35);
    expect(downloadPercent(record({ bytesDownloaded: 11, bytesTotal: 10 }))).toBe(100);
    expect(downloadPercent(record({ bytesDownloaded: 5, bytesTotal: 0 }))).toBeUndefined();
    const ready = record({ state: "ready", localPath: "/d/Film.mp4", localUri: "http://127.0.0.1:5/download/t/stream.mp4" });
    expect(playableSource("http://h/1.mp4", ready)).toBe("http://127.0.0.1:5/download/t/stream.mp4");
    expect(playableSource("http://h/1.mp4", record({ state: "ready", localPath: "/d/Film.mp4" }))).toBe("http://h/1.mp4");
    expect(playableSource("http://h/1.mp4", record({ state: "ready" }))).toBe("http://h/1.mp4");
    const all = [ready, record({ id: "b", state: "error" }), record({ id: "c", playlistId: "p2" }), record({ id: "d", type: "series" })];
    expect(activeDownloads(all, "vod", "p1").map((r) => r.id)).toEqual(["vod:p1:1"]);
    expect(activeDownloads(all, "vod").map((r) => r.id)).toEqual(["vod:p1:1", "c"]);
  });
});

describe("download bridge and catalogue", () => {
  it("refuses streaming playlists before any command", async () => {
    expect(await probeDownload("http://h/live/1.m3u8")).toEqual({
      supported: false,
      reason: "Streaming playlists are not downloadable",
    });
    expect(fakeShell.calls).toEqual([]);
  });

  it("lets the native entry win on an equal or later time, and adds the asset address", async () => {
    await saveDownloadRecord(record({ updatedAt: 5_000 }));
    await saveDownloadRecord(record({ id: "vod:p1:2", itemId: "2", state: "downloading", updatedAt: 9_000 }));
    fakeShell.handle("list_downloads", () => [
      { id: "vod:p1:1", fileName: "Film.mp4", type: "vod", playlistId: "p1", itemId: "1", state: "canceled", updatedAt: 5_000 },
      { id: "vod:p1:2", fileName: "Two.mp4", type: "vod", playlistId: "p1", itemId: "2", state: "ready", localPath: "/data/downloads/Two 2.mp4", updatedAt: 8_000 },
      { id: "x", fileName: "Orphan.mp4", state: "ready", updatedAt: 9_999 },
      { id: "vod:p1:3", fileName: "Three.mp4", type: "vod", playlistId: "p1", itemId: "3", updatedAt: 7_000 },
    ]);
    const list = await listDownloadRecords();
    expect(list.map((r) => [r.id, r.state, r.title])).toEqual([
      ["vod:p1:2", "downloading", "Film"],
      ["vod:p1:3", "error", "Three.mp4"],
      ["vod:p1:1", "canceled", "Film.mp4"],
    ]);
  });

  it("plays finished downloads from the loopback address the program hands out, and never stores it", async () => {
    const entry = (id: string, state: string) => ({ id, fileName: `${id}.mp4`, type: "vod", playlistId: "p1", itemId: id, state, localPath: `/data/downloads/${id}.mp4`, updatedAt: 1 });
    fakeShell.handle("list_downloads", () => [entry("1", "ready"), entry("2", "ready"), { ...entry("3", "downloading"), localUri: "asset://localhost/x" }]);
    fakeShell.handle("prepare_download_playback", (args) => {
      if ((args as { id: string }).id === "2") throw "Download file is not available";
      return "http://127.0.0.1:5/download/t1/stream.mp4";
    });
    const list = await listDownloadRecords();
    const byId = new Map(list.map((r) => [r.itemId, r]));
    expect(byId.get("1")?.localUri).toBe("http://127.0.0.1:5/download/t1/stream.mp4");
    expect(byId.get("2")?.localUri).toBeUndefined();
    expect(byId.get("3")?.localUri).toBeUndefined();
    expect(fakeShell.calls.filter((c) => c.cmd === "prepare_download_playback").map((c) => c.args)).toEqual([{ id: "1" }, { id: "2" }]);

    await storeCatalogEntry({ ...entry("1", "ready"), localUri: "http://127.0.0.1:5/download/t1/stream.mp4" });
    fakeShell.handle("list_downloads", () => []);
    expect((await listDownloadRecords())[0]?.localUri).toBeUndefined();
  });

  it("converts progress entries and removes records", async () => {
    const stored = await storeCatalogEntry({
      id: "series:p1:4:77",
      fileName: "Show-Pilot.mkv",
      type: "series",
      playlistId: "p1",
      itemId: "4",
      episodeId: "77",
      title: "Show - Pilot",
      localPath: "/data/downloads/Show-Pilot.mkv",
      state: "ready",
      acceptsRanges: true,
      updatedAt: 3,
    });
    expect(stored).toMatchObject({ localPath: "/data/downloads/Show-Pilot.mkv", supportsResume: true });
    expect(await storeCatalogEntry({ id: "y", fileName: "a.mp4", state: "ready" })).toBeUndefined();
    fakeShell.handle("list_downloads", () => null);
    expect((await listDownloadRecords()).map((r) => r.id)).toEqual(["series:p1:4:77"]);
    await removeDownloadRecord("series:p1:4:77");
    expect(await listDownloadRecords()).toEqual([]);
  });

  it("stays harmless in a plain browser", async () => {
    removeFakeShell();
    await saveDownloadRecord(record({}));
    expect(await probeDownload("http://h/1.mp4")).toEqual({ supported: false, reason: "Downloads require the TV app" });
    expect(await startDownload({ id: "a", url: "u", fileName: "f", title: "t", type: "vod", playlistId: "p", itemId: "i" })).toBeNull();
    expect((await listDownloadRecords()).map((r) => r.id)).toEqual(["vod:p1:1"]);
  });
});
