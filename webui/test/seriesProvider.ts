// An Xtream Codes server on 127.0.0.1 with one series in the cache, "Night Shift" (id 7), whose
// seasons are `info`, and the shell commands a show's detail view calls answered.
import type { Playlist } from "../sources/catalogueCache.ts";
import { writeCachedCategories } from "../sources/catalogueCache.ts";
import { writeStreamIndex } from "../sources/streamIndex.ts";
import { handleFetchUrl } from "./fakeFetchUrl.ts";
import { sendJson, startTestServer, type TestServer } from "./httpServer.ts";

export async function startSeriesProvider(playlistId: string, info: unknown): Promise<{ server: TestServer; source: Playlist }> {
  const server = await startTestServer((request, response) =>
    sendJson(response, new URL(request.url, "http://x").searchParams.get("action") === "get_series_info" ? info : []),
  );
  const source: Playlist = { id: playlistId, name: "Shows", url: server.origin, type: "xstream", username: "u", password: "p", enabled: true };
  await writeStreamIndex(playlistId, "series", [{ series_id: 7, name: "Night Shift", category_id: "3", episode_run_time: "45" }]);
  await writeCachedCategories(playlistId, "series", [{ category_id: "3", category_name: "Drama" }]);
  handleFetchUrl(fakeShell);
  fakeShell.handle("list_downloads", () => []);
  fakeShell.handle("probe_download_url", () => ({ supported: true, contentLength: 1000, contentType: "video/x-matroska" }));
  fakeShell.handle("open_in_vlc", () => null);
  return { server, source };
}
