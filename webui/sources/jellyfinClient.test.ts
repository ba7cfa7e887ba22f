import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { removeFakeShell } from "../test/fakeShell.ts";
import { installNativeFetch } from "../test/fakeFetchUrl.ts";
import { films, resetMediaServer, startMediaServer, type MediaServerFixture } from "../test/mediaServerFixture.ts";
import { jellyfinAdapter, jellyfinAuthorization, jellyfinBaseUrl } from "./jellyfinClient.ts";
import type { FetchProgress } from "./providerAdapter.ts";
import { getProviderAdapter } from "./providerRegistry.ts";

let server: MediaServerFixture;
beforeAll(async () => void (server = await startMediaServer()));
afterAll(() => server.close());
beforeEach(() => {
  resetMediaServer(server);
  removeFakeShell();
  vi.spyOn(console, "log").mockImplementation(() => {});
});

let sources = 0;
const newSource = () => ({ url: server.origin, username: `user${++sources}`, password: "secret" });

describe("Jellyfin client", () => {
  it("puts https in front of an address without a scheme, and writes its own authorization", () => {
    expect(jellyfinBaseUrl("192.0.2.10:8096")).toBe("https://192.0.2.10:8096");
    expect(jellyfinBaseUrl("http://h/jf/")).toBe("http://h/jf");
    expect(jellyfinAuthorization("t")).toBe(
      'MediaBrowser Client="Orvane", Device="Android TV", DeviceId="orvane-tv", Version="0.18.1", Token="t"',
    );
    expect(getProviderAdapter("jellyfin")).toBe(jellyfinAdapter);
  });

  it("validates with the user id, and has no /emby retry", async () => {
    await expect(jellyfinAdapter.validate(newSource())).resolves.toEqual({ token: "tok-1", userId: "u1", metadata: { provider_user_id: "u1" } });
    expect(server.requests[0]?.headers["x-emby-authorization"]).toBe(jellyfinAuthorization());
    server.state.prefix = "/emby";
    await expect(jellyfinAdapter.validate(newSource())).rejects.toThrow("Jellyfin returned HTTP 404");
    await expect(jellyfinAdapter.validate({ url: server.origin, username: "u" })).rejects.toThrow("Missing Jellyfin credentials");
    server.state.prefix = "";
    server.state.withUser = false;
    await expect(jellyfinAdapter.validate(newSource())).rejects.toThrow("Invalid Jellyfin credentials");
  });

  it("reads items from /Items with the user id, and logs what it finds", async () => {
    server.state.views = [{ Id: "lib1", Name: "Films", CollectionType: "movies" }];
    server.state.items.lib1 = films(2, "lib1");
    const section = await jellyfinAdapter.fetchOne(newSource(), "vod");
    expect(section.categories).toEqual([{ category_id: "lib1", category_name: "Films", category_count: 2 }]);
    expect(section.streams[0]?.url).toBe(
      `${server.origin}/Videos/f0/master.m3u8?api_key=tok-1&mediaSourceId=f0&deviceId=orvane-tv&AllowVideoStreamCopy=true&AllowAudioStreamCopy=true`,
    );
    expect(server.paths().at(-1)).toBe("/Items?UserId=u1&ParentId=lib1&Recursive=true&IncludeItemTypes=Movie&StartIndex=0&Limit=200");
    expect(console.log).toHaveBeenCalledWith("[jellyfin] getLibraries: fetching Views for userId=u1");
    expect(console.log).toHaveBeenCalledWith("[jellyfin] getLibraries: got 1 views, filtering for movies");
    expect(console.log).toHaveBeenCalledWith("[jellyfin] jellyfinGetVodData: got 1 libraries:", ["Films"]);
  });

  it("fails the live section on 404 but answers an empty one on 403, in the shell as in a browser", async () => {
    const source = newSource();
    server.state.channels = 404;
    await expect(jellyfinAdapter.fetchOne(source, "live")).rejects.toThrow("Jellyfin returned HTTP 404");
    installNativeFetch();
    await expect(jellyfinAdapter.fetchOne(source, "live")).rejects.toThrow(/^Jellyfin returned HTTP 404$/);
    server.state.channels = 403;
    const refused = { categories: [], streams: [], refusal: "Jellyfin refused its live TV channels (HTTP 403)" };
    await expect(jellyfinAdapter.fetchOne(source, "live")).resolves.toEqual(refused);
    removeFakeShell();
    await expect(jellyfinAdapter.fetchOne(source, "live")).resolves.toEqual(refused);
  });

  it("reports a full fetch in the order films, series, live", async () => {
    const steps: FetchProgress[] = [];
    await jellyfinAdapter.fetchAll(newSource(), (p) => steps.push(p));
    expect(steps.map((p) => `${p.step}:${p.progress}`)).toEqual([
      "vod:0", "vod:1", "series:0", "series:1", "live:0", "live:1", "done:1",
    ]);
  });

  it("signs in anew for every stream URL, but once for a run of other operations", async () => {
    const source = newSource();
    await jellyfinAdapter.fetchOne(source, "series");
    await jellyfinAdapter.fetchOne(source, "series");
    expect(server.state.signIns).toBe(1);
    await jellyfinAdapter.getStreamUrl!(source, "vod", "i1");
    await jellyfinAdapter.getStreamUrl!(source, "vod", "i1");
    expect(server.state.signIns).toBe(3);
    await jellyfinAdapter.fetchOne(source, "series");
    expect(server.state.signIns).toBe(3);
  });

  it.each<[string, Record<string, unknown> | number, string, (origin: string) => string]>([
    ["unauthorised playback info", 401, "live", (o) => `${o}/Videos/i1/live.m3u8?api_key=tok-1&mediaSourceId=i1&deviceId=orvane-tv&AllowVideoStreamCopy=true&AllowAudioStreamCopy=true`],
    ["a direct play", { MediaSources: [{ Id: "m s", SupportsDirectPlay: true, DirectStreamUrl: "/ignored" }] }, "vod", (o) => `${o}/Videos/i1/stream?api_key=tok-1&Static=true&mediaSourceId=m%20s`],
    ["only a transcoding URL", { MediaSources: [{ TranscodingUrl: "/videos/1/master.m3u8?x=1" }] }, "vod", (o) => `${o}/videos/1/master.m3u8?x=1`],
    ["only a direct stream URL", { MediaSources: [{ DirectStreamUrl: "/ignored" }] }, "vod", (o) => `${o}/Videos/i1/master.m3u8?api_key=tok-1&mediaSourceId=i1&deviceId=orvane-tv&AllowVideoStreamCopy=true&AllowAudioStreamCopy=true`],
  ])("chooses the stream URL with %s", async (_case, playback, type, expected) => {
    server.state.playback = playback;
    await expect(jellyfinAdapter.getStreamUrl!(newSource(), type, "i1")).resolves.toBe(expected(server.origin));
    const request = server.requests.at(-1)!;
    expect(request.url).toBe("/Items/i1/PlaybackInfo?userId=u1&deviceId=orvane-tv");
    expect(Object.keys(JSON.parse(request.body))).toEqual(["DeviceProfile"]);
  });
});
