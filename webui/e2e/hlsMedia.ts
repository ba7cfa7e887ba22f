// A small HLS stream made for a browser test (one-second H.264/AAC segments of a test pattern),
// served on 127.0.0.1 with the headers a provider sends.
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

export interface HlsMedia {
  /** The playlist's address. */
  url: string;
  close(): Promise<void>;
}

export async function startHlsMedia(name: string, seconds: number): Promise<HlsMedia> {
  const dir = await mkdtemp(join(tmpdir(), "orvane-hls-"));
  await promisify(execFile)("ffmpeg", [
    ...["-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=25"],
    ...["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", String(seconds)],
    ...["-c:v", "libx264", "-profile:v", "baseline", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac", "-b:a", "64k"],
    ...["-f", "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_playlist_type", "vod", join(dir, `${name}.m3u8`)],
  ]);
  const server: Server = createServer(async (request, response) => {
    const file = new URL(request.url ?? "/", "http://127.0.0.1").pathname.slice(1);
    if (!/^[a-z0-9]+\.(m3u8|ts)$/.test(file)) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(join(dir, file));
      response.writeHead(200, {
        "Content-Type": file.endsWith(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t",
        "Access-Control-Allow-Origin": "*",
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${(server.address() as AddressInfo).port}/${name}.m3u8`,
    async close() {
      await new Promise((resolve) => server.close(resolve));
      await rm(dir, { recursive: true, force: true });
    },
  };
}
