import { beforeEach, describe, expect, it } from "vitest";
import {
  DEVICE_PLAYLIST_STATE_EVENT,
  disabledSourceIds,
  isSourceEnabledOnDevice,
  setSourceEnabledOnDevice,
} from "./deviceSourceSwitch.ts";

beforeEach(() => localStorage.clear());

describe("per-device source switch", () => {
  it.each([
    ["an object", '{"a":true}', []],
    ["broken JSON", "[", []],
    ["a list with other values", '["b", 3, null, "a"]', ["b", "a"]],
  ])("reads %s as the texts it holds", (_case, stored, expected) => {
    localStorage.setItem("orvane_disabled_playlists:u1", stored);
    expect([...disabledSourceIds("u1")]).toEqual(expected);
  });

  it("keeps each account's switches apart, sorted, under 'anonymous' without an account", () => {
    setSourceEnabledOnDevice("s2", false, "A");
    setSourceEnabledOnDevice("s1", false, "A");
    setSourceEnabledOnDevice("s1", false, undefined);
    expect(localStorage.getItem("orvane_disabled_playlists:A")).toBe('["s1","s2"]');
    expect(isSourceEnabledOnDevice("s1", "A")).toBe(false);
    expect(isSourceEnabledOnDevice("s1", "B")).toBe(true);
    expect(localStorage.getItem("orvane_disabled_playlists:anonymous")).toBe('["s1"]');
  });

  it("writes and announces also when switching on a source that was never off", () => {
    let events = 0;
    const count = () => events++;
    window.addEventListener(DEVICE_PLAYLIST_STATE_EVENT, count);
    setSourceEnabledOnDevice("s1", true, "A");
    window.removeEventListener(DEVICE_PLAYLIST_STATE_EVENT, count);
    expect(events).toBe(1);
    expect(localStorage.getItem("orvane_disabled_playlists:A")).toBe("[]");
  });
});
