import { describe, expect, it } from "vitest";
import { needsStreamProxy, prepareStreamProxy, proxyFileName } from "./streamProxy.ts";

describe("stream proxy client", () => {
  it.each([
    ["http://h/live/1.ts", true, "stream.ts"],
    ["HTTPS://h/movie/u/p/2.MKV?x=1", true, "stream.mkv"],
    ["http://h/live/1.m3u8?token=a", false, "stream.m3u8"],
    ["http://h/get.php?type=mpegurl", false, "stream.php"],
    ["http://h/live/1", true, "stream.bin"],
    ["asset://localhost/a.mp4", false, "stream.mp4"],
  ])("%s (proxy %s, %s)", (url, proxied, fileName) => {
    expect(needsStreamProxy(url)).toBe(proxied);
    expect(proxyFileName(url)).toBe(fileName);
  });

  it("prepares only what needs the proxy", async () => {
    fakeShell.handle("prepare_stream_proxy", () => ({ id: "s1", url: "http://127.0.0.1:9/stream/s1/stream.ts" }));
    expect(await prepareStreamProxy("http://h/a.m3u8")).toBeUndefined();
    expect(await prepareStreamProxy("http://h/a.ts")).toEqual({ id: "s1", url: "http://127.0.0.1:9/stream/s1/stream.ts" });
    expect(fakeShell.calls).toEqual([{ cmd: "prepare_stream_proxy", args: { url: "http://h/a.ts", filename: "stream.ts" } }]);
  });
});
