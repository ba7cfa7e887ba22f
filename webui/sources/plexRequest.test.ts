import { describe, expect, it } from "vitest";
import { clearPlexClientId, getPlexClientId, plexBaseUrl, plexMediaUrl, redactPlexToken } from "./plexRequest.ts";

describe("Plex addresses and media URLs", () => {
  it.each([
    ["192.0.2.10:32400/", "http://192.0.2.10:32400"],
    ["HTTPS://plex.test/base", "HTTPS://plex.test/base"],
    ["  ", ""],
  ])("%j has the base %j", (typed, base) => expect(plexBaseUrl(typed)).toBe(base));

  it("sets the token on server paths and absolute URLs, replacing one already there", () => {
    expect(plexMediaUrl("http://h:1", "/library/metadata/7/thumb/1", "t k")).toBe("http://h:1/library/metadata/7/thumb/1?X-Plex-Token=t+k");
    expect(plexMediaUrl("http://h:1", "https://cdn.test/art.jpg?X-Plex-Token=old&w=1", "t")).toBe(
      "https://cdn.test/art.jpg?X-Plex-Token=t&w=1",
    );
    expect(plexMediaUrl("http://h:1", undefined, "t")).toBeUndefined();
  });

  it("hides token values in failure texts and keeps what follows", () => {
    expect(redactPlexToken("GET http://h/x?a=1&x-plex-token=abc&b=2")).toBe("GET http://h/x?a=1&X-Plex-Token=<redacted>&b=2");
  });
});

describe("Plex client identifier", () => {
  it("is made once, kept in local storage, and made anew after clearing", () => {
    localStorage.clear();
    const id = getPlexClientId();
    expect(localStorage.getItem("orvane_plex_client_id")).toBe(id);
    expect(getPlexClientId()).toBe(id);
    clearPlexClientId();
    expect(localStorage.getItem("orvane_plex_client_id")).toBeNull();
    expect(getPlexClientId()).not.toBe(id);
  });
});
