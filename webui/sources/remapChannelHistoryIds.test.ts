import { beforeEach, describe, expect, it } from "vitest";
import { remapChannelHistoryIds } from "./remapChannelHistoryIds.ts";

const KEY = "orvane_live_channel_history";
const entry = (channelId: string, name = channelId) => ({ playlistId: "p", channelId, name, lastPlayedAt: "t" });

beforeEach(() => localStorage.clear());

describe("remapChannelHistoryIds", () => {
  it("moves old ids to new ones, keeps the first of each and at most twenty", () => {
    const others = Array.from({ length: 25 }, (_, i) => entry(`stream_x${i}`));
    localStorage.setItem(KEY, JSON.stringify({ p: [entry("stream_17", "new"), entry("stream_m3u-1x", "older"), ...others], q: [entry("stream_17")] }));
    remapChannelHistoryIds("p", { "17": "m3u-1x" });
    const history = JSON.parse(localStorage.getItem(KEY)!);
    expect(history.p).toHaveLength(20);
    expect(history.p.slice(0, 2)).toEqual([entry("stream_m3u-1x", "new"), entry("stream_x0")]);
    expect(history.q).toEqual([entry("stream_17")]);
  });

  it("changes nothing for an empty map or an unreadable history", () => {
    localStorage.setItem(KEY, "not json");
    remapChannelHistoryIds("p", {});
    expect(localStorage.getItem(KEY)).toBe("not json");
    remapChannelHistoryIds("p", { "1": "2" });
    expect(localStorage.getItem(KEY)).toBe("not json");
  });
});
