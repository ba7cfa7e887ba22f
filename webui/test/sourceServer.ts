// One provider server on 127.0.0.1 for the source management tests: an M3U playlist with its
// XMLTV guide, and an Xtream Codes server whose user name picks its answer ("bad" is refused,
// "slow" never answers, "gone" fails its guide), with the guide the server exports.
import { sendJson, startTestServer, type TestServer } from "./httpServer.ts";

export const M3U_TEXT = [
  "#EXTM3U",
  '#EXTINF:-1 tvg-id="news" group-title="News",City News',
  "http://cdn.test/news.ts",
  '#EXTINF:-1 tvg-id="kids" group-title="Kids",Cartoons',
  "http://cdn.test/kids.ts",
].join("\n");

const hour = 3_600_000;
const xmltvTime = (ms: number) => new Date(ms).toISOString().replace(/[-:T]/g, "").slice(0, 14) + " +0000";

export function guideText(): string {
  const now = Date.now();
  return `<?xml version="1.0"?><tv><programme channel="news" start="${xmltvTime(now - hour)}" stop="${xmltvTime(now + hour)}"><title>Evening News</title></programme></tv>`;
}

const catalogue: Record<string, unknown> = {
  get_live_categories: [
    { category_id: "1", category_name: "News" },
    { category_id: "2", category_name: "Sport" },
  ],
  get_live_streams: [
    { stream_id: 10, name: "One", category_id: "1" },
    { stream_id: 11, name: "Two", category_id: "1" },
    { stream_id: 12, name: "Three", category_id: "2" },
  ],
  get_vod_categories: [],
  get_vod_streams: [],
  get_series_categories: [],
  get_series: [],
};

export const ACTIVE_ACCOUNT = {
  user_info: { auth: 1, status: "Active", exp_date: "1798761600", max_connections: "2", active_cons: "1" },
};

export function startSourceServer(): Promise<TestServer> {
  return startTestServer((request, response) => {
    const url = new URL(request.url, "http://x");
    const user = url.searchParams.get("username") ?? "";
    if (user === "slow") return;
    if (url.pathname === "/list.m3u") return void response.writeHead(200).end(M3U_TEXT);
    if (url.pathname === "/guide.xml") return void response.writeHead(200).end(guideText());
    if (url.pathname === "/xmltv.php") {
      if (user === "gone") return void response.writeHead(404).end();
      return void response.writeHead(200).end(guideText());
    }
    if (url.pathname !== "/player_api.php") return void response.writeHead(404).end();
    if (user === "bad") return sendJson(response, { user_info: { auth: 0 } });
    const action = url.searchParams.get("action");
    if (action === null) return sendJson(response, ACTIVE_ACCOUNT);
    sendJson(response, catalogue[action] ?? []);
  });
}
