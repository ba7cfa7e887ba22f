import { IDBFactory } from "fake-indexeddb";
import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { handleFetchUrl } from "../test/fakeFetchUrl.ts";
import { registerGuideWorker } from "../test/guideWorker.ts";
import { startTestServer, type TestServer } from "../test/httpServer.ts";
import type { Playlist } from "../sources/catalogueCache.ts";
import { useProviderData } from "./useProviderData.ts";

const stamp = (date: Date) => `${date.toISOString().replace(/[-:T]/g, "").slice(0, 14)} +0000`;
const hourFromNow = () => {
  const now = new Date();
  return `<?xml version="1.0"?><tv><programme start="${stamp(now)}" stop="${stamp(new Date(now.getTime() + 3_600_000))}" channel="one"><title>News</title></programme></tv>`;
};

let server: TestServer;
let guideBody: string;
beforeEach(async () => {
  globalThis.indexedDB = new IDBFactory();
  registerGuideWorker();
  server = await startTestServer((_request, response) => void response.writeHead(200).end(guideBody));
  handleFetchUrl(fakeShell);
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => server.close());

describe("the guide of a playlist", () => {
  it("keeps why its load failed until a load succeeds", async () => {
    const playlist: Playlist = { id: "p1", name: "List", url: "http://h/list.m3u", type: "m3u", enabled: true, epg_url: `${server.origin}/guide.xml` };
    const { result } = renderHook(() => useProviderData([playlist]));
    guideBody = "<!doctype html><html><body>Sign in</body></html>";
    await act(() => result.current.refreshEpg("p1"));
    expect(result.current.guideErrorByPlaylist).toEqual({
      p1: "EPG guide URL returned a web page, not an XMLTV guide. Check the XMLTV link and try again.",
    });

    guideBody = hourFromNow();
    await act(() => result.current.refreshEpg("p1"));
    await waitFor(() => expect(result.current.epgByPlaylist.p1?.map((programme) => programme.title)).toEqual(["News"]));
    expect(result.current.guideErrorByPlaylist).toEqual({});
  });
});
