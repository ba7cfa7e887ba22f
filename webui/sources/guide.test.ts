import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { gzipSync } from "node:zlib";
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { handleFetchUrl } from "../test/fakeFetchUrl.ts";
import { FakeWorker, registerWorkerScript } from "../test/fakeWorker.ts";
import { registerGuideWorker } from "../test/guideWorker.ts";
import { startTestServer, type TestServer } from "../test/httpServer.ts";
import { readCachedEpg, readCachedMeta, writeCachedEpg, writeCachedMeta, type Playlist } from "./catalogueCache.ts";
import { onCatalogueChange, type CatalogueChange } from "./catalogueChanges.ts";
import { downloadGuide, isGuideStale, loadGuide } from "./guide.ts";
import { parseXmltvProgrammes } from "./xmltv.ts";

const NOW = new Date("2024-01-01T12:00:00.000Z");
const fixture = readFileSync(resolve(import.meta.dirname, "fixtures/guide-edge-cases.xml"), "utf8");

/** Eight days of guide for 100 channels, every half hour: 38,400 programmes, about 6 MB. */
function bigGuide(): string {
  const parts = ['<?xml version="1.0"?><tv>'];
  const pad = (n: number) => String(n).padStart(2, "0");
  const at = (ms: number) => {
    const d = new Date(ms);
    return `${d.getUTCFullYear()}${pad(d.getUTCMonth() + 1)}${pad(d.getUTCDate())}${pad(d.getUTCHours())}${pad(d.getUTCMinutes())}00 +0000`;
  };
  const from = NOW.getTime() - 86_400_000;
  for (let channel = 0; channel < 100; channel++) {
    for (let slot = 0; slot < 8 * 48; slot += 1) {
      const start = from + slot * 1_800_000;
      parts.push(
        `<programme start="${at(start)}" stop="${at(start + 1_800_000)}" channel="ch${channel}">` +
          `<title lang="en">Show ${slot} &amp; more</title><desc>${"Lorem ipsum ".repeat(3)}</desc></programme>\n`,
      );
    }
  }
  parts.push("</tv>");
  return parts.join("");
}

let server: TestServer;
let guideBody: string | Buffer;
let guideType: string;
let guideStatus: number;

const m3u = (id: string, epg_url: string | null): Playlist => ({ id, name: id, url: "http://h/list.m3u", type: "m3u", enabled: true, epg_url });

beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory();
  vi.useFakeTimers({ now: NOW, toFake: ["Date"] });
  registerGuideWorker();
  guideBody = fixture;
  guideStatus = 200;
  guideType = "application/xml";
  server = await startTestServer((_request, response) => {
    response.writeHead(guideStatus, { "Content-Type": guideType }).end(guideBody);
  });
  handleFetchUrl(fakeShell);
});
afterEach(() => server.close());

describe("downloadGuide", () => {
  it("reads a big gzipped guide in a worker outside the shell, handing it each piece it asks for", async () => {
    const { removeFakeShell } = await import("../test/fakeShell.ts");
    removeFakeShell();
    const text = bigGuide();
    expect(text.length).toBeGreaterThan(5_000_000);
    guideBody = gzipSync(text);
    const sent = vi.spyOn(FakeWorker.prototype, "postMessage");
    let asked = 0;
    const answered = () => sent.mock.calls.filter(([message]) => (message as { kind: string }).kind !== "start").length;
    const countAsks = (event: Event) => {
      if ((event as MessageEvent<{ kind: string }>).data.kind === "more") {
        // Each piece is asked for only once the one before was handed over.
        expect(answered()).toBe(asked);
        asked++;
      }
    };
    const delivered = vi.spyOn(FakeWorker.prototype, "dispatchEvent").mockImplementation(function (this: FakeWorker, event: Event) {
      countAsks(event);
      return EventTarget.prototype.dispatchEvent.call(this, event);
    });
    const programs = await downloadGuide(`${server.origin}/guide.xml.gz`);
    delivered.mockRestore();
    expect(asked).toBeGreaterThan(2);
    expect(answered()).toBe(asked);
    expect(FakeWorker.instances).toHaveLength(1);
    expect(FakeWorker.instances[0]!.url).toContain("xmltv-worker");
    expect(FakeWorker.instances[0]!.terminated).toBe(true);
    // 24 hours ahead plus the running slot: 49 programmes of each channel.
    expect(programs).toHaveLength(100 * 49);
    expect(programs[0]).toEqual({
      channel_id: "ch0",
      start: NOW.getTime() / 1000,
      stop: NOW.getTime() / 1000 + 1800,
      title: "Show 48 & more",
      description: "Lorem ipsum Lorem ipsum Lorem ipsum",
    });
    expect(programs).toEqual(parseXmltvProgrammes(text, NOW.getTime() / 1000));
    vi.stubGlobal("Worker", undefined);
    try {
      expect(await downloadGuide(`${server.origin}/guide.xml.gz`)).toEqual(programs);
    } finally {
      vi.unstubAllGlobals();
    }
  }, 60_000);

  it("fails with the worker's refusal, and when the worker itself fails", async () => {
    const { removeFakeShell } = await import("../test/fakeShell.ts");
    removeFakeShell();
    registerWorkerScript("xmltv-worker", (_m, reply) => reply({ kind: "failed", error: "bad" }));
    await expect(downloadGuide(`${server.origin}/guide.xml`)).rejects.toThrow("bad");
    vi.stubGlobal("Worker", class extends FakeWorker {
      constructor() {
        super("missing-asset.js");
      }
    });
    try {
      await expect(downloadGuide(`${server.origin}/guide.xml`)).rejects.toThrow("XMLTV worker failed");
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe("loadGuide", () => {
  it("downloads through the shell, stores the guide and stamps the meta record", async () => {
    const playlist = m3u("p", `${server.origin}/guide.xml`);
    await writeCachedMeta("p", playlist);
    const programs = await loadGuide(playlist);
    expect(programs).toEqual(parseXmltvProgrammes(fixture, NOW.getTime() / 1000));
    expect(fakeShell.calls).toEqual([
      { cmd: "guide_fetch_open", args: { url: `${server.origin}/guide.xml`, timeoutMs: 300_000 } },
      { cmd: "guide_fetch_read", args: { id: "guide-1" } },
    ]);
    expect(await readCachedEpg("p")).toEqual(programs);
    expect((await readCachedMeta("p"))?.epg_last_fetched_at).toBe(NOW.toISOString());

    // Fresh for eight hours: answered from the cache without a request.
    vi.setSystemTime(NOW.getTime() + 28_799_999);
    guideBody = `<tv><programme start="20200101000000" channel="c"><title>Long gone</title></programme></tv>`;
    expect(await loadGuide(playlist)).toEqual(programs);
    expect(server.requests).toHaveLength(1);
    vi.setSystemTime(NOW.getTime() + 28_800_000);
    expect(await loadGuide(playlist)).toEqual([]);
    expect(await readCachedEpg("p")).toEqual([]);
    // An empty stored guide is downloaded again at the next load.
    await loadGuide(playlist);
    expect(server.requests).toHaveLength(3);
  });

  it("downloads at every load without a meta record, and when forced", async () => {
    const playlist = m3u("p", `${server.origin}/guide.xml`);
    await loadGuide(playlist);
    await loadGuide(playlist);
    await writeCachedMeta("p", { ...playlist, epg_last_fetched_at: NOW.toISOString() });
    await loadGuide(playlist, true);
    expect(server.requests).toHaveLength(3);
    expect(await readCachedMeta("p")).toMatchObject({ epg_last_fetched_at: NOW.toISOString() });
  });

  it("fails an unreachable guide with one text and keeps the older guide", async () => {
    const older = [{ channel_id: "c", start: 1, stop: 2, title: "Old" }];
    await writeCachedEpg("p", older);
    guideStatus = 404;
    const playlist = m3u("p", `${server.origin}/missing.xml`);
    const message = "Cannot reach EPG guide URL. Check the XMLTV link and try again.";
    await expect(loadGuide(playlist, true)).rejects.toThrow(message);
    await server.close();
    await expect(loadGuide(playlist, true)).rejects.toThrow(message);
    expect(await readCachedEpg("p")).toEqual(older);
  });

  it("keeps the stored guide and its age when the answer is not a guide", async () => {
    const older = [{ channel_id: "c", start: 1, stop: 2, title: "Old" }];
    const stamped = { ...m3u("p", `${server.origin}/guide.xml`), epg_last_fetched_at: "2023-12-31T00:00:00.000Z" };
    await writeCachedEpg("p", older);
    await writeCachedMeta("p", stamped);
    const changes: CatalogueChange[] = [];
    const stop = onCatalogueChange((change) => changes.push(change));
    try {
      for (const [body, type, message] of [
        ["<!DOCTYPE html><html><body>Log in</body></html>", "text/html", "returned a web page, not an XMLTV guide"],
        ['{"error":"Too many connections"}', "application/json", "returned no programmes"],
        [Buffer.from([0x1f, 0x8b, 8, 0, 9, 9, 9, 9]), "application/gzip", "returned an invalid response"],
      ] as const) {
        guideBody = body;
        guideType = type;
        await expect(loadGuide(stamped, true)).rejects.toThrow(message);
        expect(await readCachedEpg("p")).toEqual(older);
        expect(await readCachedMeta("p")).toEqual(stamped);
      }
      expect(changes).toEqual([]);
      guideBody = gzipSync(Buffer.from(fixture.replace("Morning", "\u00a3 Morning").replace('encoding="UTF-8"', 'encoding="ISO-8859-1"'), "latin1"));
      guideType = "application/octet-stream";
      const programs = await loadGuide(stamped, true);
      expect(programs[0]?.title).toBe("\u00a3 Morning <Briefing> & more");
      expect(changes).toEqual([{ playlistId: "p", kind: "guide" }]);
    } finally {
      stop();
    }
  });

  it("fetches with the browser outside the shell", async () => {
    const { removeFakeShell } = await import("../test/fakeShell.ts");
    removeFakeShell();
    expect(await loadGuide(m3u("p", `${server.origin}/guide.xml`), true)).toHaveLength(4);
    expect(server.requests.map((r) => r.url)).toEqual(["/guide.xml"]);
  });

  it("answers nothing for a playlist without a guide, reading nothing", async () => {
    const open = vi.spyOn(indexedDB, "open");
    expect(await loadGuide({ ...m3u("p", null), type: "jellyfin", username: "u", password: "p" })).toEqual([]);
    expect(open).not.toHaveBeenCalled();
    expect(server.requests).toHaveLength(0);
  });
});

describe("isGuideStale", () => {
  it.each([
    [null, true],
    [{ epg_last_fetched_at: null }, true],
    [{ epg_last_fetched_at: "not a time" }, true],
    [{ epg_last_fetched_at: "2024-01-01T04:00:00.001Z" }, false],
    [{ epg_last_fetched_at: "2024-01-01T04:00:00.000Z" }, true],
  ])("of %j is %s", (meta, stale) => {
    expect(isGuideStale(meta as Playlist | null)).toBe(stale);
  });
});
