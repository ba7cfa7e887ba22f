import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { removeFakeShell } from "../test/fakeShell.ts";
import { sendJson, startTestServer, type TestServer } from "../test/httpServer.ts";
import {
  PLEX_SERVICE,
  createPlexPin,
  listPlexServers,
  pickPlexConnection,
  pollPlexPin,
  rankPlexConnections,
  type PlexServiceSettings,
} from "./plexAccount.ts";
import { getPlexClientId } from "./plexRequest.ts";

let granted = false;
let failing = false;
let server: TestServer;
let settings: PlexServiceSettings;
beforeAll(async () => {
  server = await startTestServer((request, response) => {
    const url = new URL(request.url, "http://x");
    if (failing) return void response.writeHead(502).end();
    if (url.pathname === "/api/v2/pins.json" && request.method === "POST") return sendJson(response, { id: 7, code: "AB/CD" }, 201);
    if (url.pathname === "/api/v2/pins/7") return sendJson(response, { id: 7, authToken: granted ? "granted" : null });
    if (url.pathname === "/api/v2/resources") {
      return sendJson(response, [
        { name: "Home", provides: "Server,Client", accessToken: "at" },
        { name: "Phone", provides: "player" },
      ]);
    }
    // Server connections: "/up" answers its libraries, "/down" does not.
    if (url.pathname === "/up/library/sections" && request.headers["x-plex-token"] === "at") {
      return sendJson(response, { MediaContainer: { Directory: [] } });
    }
    response.writeHead(500).end();
  });
  settings = { ...PLEX_SERVICE, accountServiceUrl: server.origin, signInPageUrl: "https://signin.test" };
});
afterAll(() => server.close());
beforeEach(() => {
  removeFakeShell();
  granted = false;
  failing = false;
});

describe("Plex PIN sign-in", () => {
  it("creates a PIN with the sign-in page's address for this client, and polls it until granted", async () => {
    const pin = await createPlexPin(settings);
    const clientId = encodeURIComponent(getPlexClientId());
    expect(pin).toEqual({
      id: 7,
      code: "AB/CD",
      authUrl: `https://signin.test/auth#?clientID=${clientId}&code=AB%2FCD&context%5Bdevice%5D%5Bproduct%5D=Orvane`,
    });
    const request = server.requests.at(-1)!;
    expect([request.method, request.url]).toEqual(["POST", "/api/v2/pins.json?strong=true"]);
    expect(request.headers["x-plex-token"]).toBeUndefined();
    expect(request.headers["x-plex-product"]).toBe("Orvane");

    await expect(pollPlexPin(7, settings)).resolves.toBeNull();
    granted = true;
    await expect(pollPlexPin(7, settings)).resolves.toBe("granted");
  });

  it("lists only the resources that provide a server", async () => {
    await expect(listPlexServers("acct", settings)).resolves.toEqual([{ name: "Home", provides: "Server,Client", accessToken: "at" }]);
    expect(server.requests.at(-1)?.url).toBe("/api/v2/resources?includeHttps=1&includeRelay=1");
    expect(server.requests.at(-1)?.headers["x-plex-token"]).toBe("acct");
  });

  it.each<[string, () => Promise<unknown>]>([
    ["Plex PIN returned HTTP 502", () => createPlexPin(settings)],
    ["Plex PIN poll returned HTTP 502", () => pollPlexPin(7, settings)],
    ["Plex resources returned HTTP 502", () => listPlexServers("acct", settings)],
  ])("fails with %j on an unsuccessful answer", async (message, call) => {
    failing = true;
    await expect(call()).rejects.toThrow(message);
  });
});

describe("Plex connection choice", () => {
  it("ranks local, then Plex's secure domain, then other https, then others, then relays", () => {
    const ranked = rankPlexConnections([
      { uri: "https://relay.plex.direct:8443", relay: true },
      { uri: "http://203.0.113.5:32400" },
      { uri: "https://plex.example.test" },
      { uri: "HTTPS://1-2-3-4.abc.plex.direct:32400" },
      { local: true },
      { uri: "http://192.168.1.2:32400", local: true },
    ]);
    expect(ranked.map((c) => c.uri)).toEqual([
      "http://192.168.1.2:32400",
      "HTTPS://1-2-3-4.abc.plex.direct:32400",
      "https://plex.example.test",
      "http://203.0.113.5:32400",
      "https://relay.plex.direct:8443",
    ]);
  });

  it("tries connections in rank order and takes the first whose libraries answer", async () => {
    const resource = {
      accessToken: "at",
      connections: [
        { uri: `${server.origin}/relay`, relay: true },
        { uri: `${server.origin}/up/` },
        { uri: `${server.origin}/down`, local: true },
      ],
    };
    await expect(pickPlexConnection(resource, settings)).resolves.toEqual({ uri: `${server.origin}/up`, token: "at" });
    expect(server.requests.slice(-2).map((r) => r.url)).toEqual(["/down/library/sections", "/up/library/sections"]);
  });

  it("falls back to the best-ranked connection, and answers nothing without a token or a connection", async () => {
    const connections = [{ uri: `${server.origin}/relay`, relay: true }, { uri: `${server.origin}/down`, local: true }];
    await expect(pickPlexConnection({ accessToken: "at", connections }, settings)).resolves.toEqual({ uri: `${server.origin}/down`, token: "at" });
    await expect(pickPlexConnection({ connections }, settings)).resolves.toBeUndefined();
    await expect(pickPlexConnection({ accessToken: "at", connections: [{ local: true }] }, settings)).resolves.toBeUndefined();
  });
});
