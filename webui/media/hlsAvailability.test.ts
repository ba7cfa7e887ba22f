import { afterEach, describe, expect, it, vi } from "vitest";
import { startTestServer, type TestServer } from "../test/httpServer.ts";
import { probeHlsAvailability } from "./hlsAvailability.ts";

let server: TestServer | undefined;
afterEach(async () => {
  vi.useRealTimers();
  await server?.close();
  server = undefined;
});

const MASTER = [
  "#EXTM3U",
  '#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="a",NAME="English"',
  '#EXT-X-MEDIA:type=closed-captions,GROUP-ID="c",NAME="CC"',
  "#EXT-X-STREAM-INF:BANDWIDTH=1",
  "v.m3u8",
].join("\n");

describe("HLS availability probe", () => {
  it("reads the status and the playlist's alternative tracks", async () => {
    server = await startTestServer((request, response) => {
      const status = Number(new URL(request.url, "http://x").searchParams.get("status") ?? 200);
      response.writeHead(status).end(status === 200 ? MASTER : "");
    });
    const at = (status: number) => probeHlsAvailability(`${server!.origin}/live.m3u8?status=${status}`);
    expect(await at(200)).toEqual({ status: "available", hasAudioTracks: true, hasTextTracks: true });
    expect(await at(204)).toEqual({ status: "available", hasAudioTracks: false, hasTextTracks: false });
    expect((await at(404)).status).toBe("unavailable");
    expect((await at(503)).status).toBe("unavailable");
    expect((await at(302)).status).toBe("unknown");
    expect((await probeHlsAvailability(`${server.origin}/film.mp4`)).status).toBe("unknown");
    expect(server.requests).toHaveLength(5);
  });

  it("shares one request per URL and keeps at most 64 answers", async () => {
    server = await startTestServer((_request, response) => response.writeHead(200).end("#EXTM3U"));
    const first = `${server.origin}/0.m3u8`;
    await Promise.all([probeHlsAvailability(first), probeHlsAvailability(first)]);
    expect(server.requests).toHaveLength(1);
    for (let i = 1; i <= 64; i++) await probeHlsAvailability(`${server.origin}/${i}.m3u8`);
    await probeHlsAvailability(`${server.origin}/64.m3u8`);
    expect(server.requests).toHaveLength(65);
    await probeHlsAvailability(first);
    expect(server.requests).toHaveLength(66);
  });

  it("gives up after 5 s as unknown and probes again next time", async () => {
    let answer = false;
    server = await startTestServer((_request, response) => {
      if (answer) response.writeHead(200).end("#EXTM3U");
    });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const url = `${server.origin}/slow.m3u8`;
    const pending = probeHlsAvailability(url);
    await vi.waitFor(() => expect(server!.requests).toHaveLength(1), { interval: 5 });
    vi.advanceTimersByTime(5_000);
    expect((await pending).status).toBe("unknown");
    answer = true;
    expect((await probeHlsAvailability(url)).status).toBe("available");
  });
});
