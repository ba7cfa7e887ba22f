import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { removeFakeShell } from "../test/fakeShell.ts";
import { sendJson, startTestServer, type TestServer } from "../test/httpServer.ts";
import {
  checkForUpdate,
  detectUpdateTarget,
  DISMISSED_VERSION_KEY,
  readCurrentVersion,
  type CheckOptions,
} from "./updateCheck.ts";

// The manifest the server answers next; undefined: the server never answers; "stall": the head
// and the first bytes of a body that never ends.
let answer: { status: number; body: unknown } | "stall" | undefined;
let server: TestServer;

beforeAll(async () => {
  server = await startTestServer((_request, response) => {
    if (answer === undefined) return;
    if (answer === "stall") {
      response.writeHead(200, { "Content-Type": "application/json", "Content-Length": "1000" });
      response.write('{"version":');
      return;
    }
    if (typeof answer.body === "string") response.writeHead(answer.status).end(answer.body);
    else sendJson(response, answer.body, answer.status);
  });
});
afterAll(() => server.close());

// The manifest's address with the origin of the local server in place of the product's.
const toServer: typeof fetch = (input, init) =>
  fetch(server.origin + new URL(String(input)).pathname + new URL(String(input)).search, init);

const linuxArtifact = { url: "https://orvane.tv/downloads/orvane_0.19.0_linux-x86_64.tar.gz", signature: "c2ln" };

function manifest(version: string, platforms: Record<string, unknown> = { "linux-x86_64": linuxArtifact }) {
  return { version, notes: "Line one\nLine two", pub_date: "2026-12-31T00:00:00Z", platforms };
}

function check(options: CheckOptions = {}) {
  return checkForUpdate({ target: "linux-x86_64", currentVersion: "0.18.1", fetcher: toServer, storage: null, ...options });
}

describe("checkForUpdate", () => {
  it("reads the manifest from the product's server without a query", async () => {
    answer = { status: 200, body: manifest("0.18.1") };
    await check();
    expect(server.requests.at(-1)?.url).toBe("/downloads/orvane/latest/update.json");
  });

  it("offers a newer version with the manifest's entry for the target", async () => {
    answer = { status: 200, body: manifest("v0.19") };
    expect(await check()).toEqual({
      status: "update",
      update: {
        version: "v0.19",
        currentVersion: "0.18.1",
        notes: "Line one\nLine two",
        target: "linux-x86_64",
        artifact: linuxArtifact,
      },
    });
  });

  const dismissed = (version: string) => ({ getItem: (key: string) => (key === DISMISSED_VERSION_KEY ? version : null) });
  const cases: [string, unknown, CheckOptions, "update" | "none"][] = [
    ["the same version", manifest("0.18.1"), {}, "none"],
    ["an older version", manifest("0.18.0"), {}, "none"],
    ["no entry for the target", manifest("0.19.0", { "windows-x86_64": linuxArtifact }), {}, "none"],
    ["an entry without url", manifest("0.19.0", { "linux-x86_64": { signature: "c2ln" } }), {}, "none"],
    ["no version", { platforms: { "linux-x86_64": linuxArtifact } }, {}, "none"],
    ["no target", manifest("0.19.0"), { target: "" }, "none"],
    ["a dismissed version at start", manifest("0.19.0"), { storage: dismissed("0.19.0") }, "none"],
    ["a dismissed version, checked by hand", manifest("0.19.0"), { storage: dismissed("0.19.0"), manual: true }, "update"],
    ["a version after the dismissed one", manifest("0.19.1"), { storage: dismissed("0.19.0") }, "update"],
  ];
  it.each(cases)("answers for %s", async (_name, body, options, status) => {
    answer = { status: 200, body };
    expect((await check(options)).status).toBe(status);
  });

  it("fails on a status outside 2xx, a body that is not JSON and a time-out of the head or the body", async () => {
    answer = { status: 503, body: "busy" };
    await expect(check()).rejects.toThrow("HTTP 503");
    answer = { status: 200, body: "<html>" };
    await expect(check()).rejects.toThrow();
    answer = undefined;
    await expect(check({ timeoutMs: 50 })).rejects.toThrow();
    answer = "stall";
    await expect(check({ timeoutMs: 50 })).rejects.toThrow();
  });
});

describe("detectUpdateTarget", () => {
  const original = { ...navigator };
  afterEach(() => {
    for (const key of ["userAgent", "platform", "userAgentData"] as const) {
      Object.defineProperty(navigator, key, { value: (original as Record<string, unknown>)[key], configurable: true });
    }
  });

  function setBrowser(userAgent: string, platform: string, architecture?: string) {
    Object.defineProperty(navigator, "userAgent", { value: userAgent, configurable: true });
    Object.defineProperty(navigator, "platform", { value: platform, configurable: true });
    const hints = architecture === undefined ? undefined : { getHighEntropyValues: async () => ({ architecture }) };
    Object.defineProperty(navigator, "userAgentData", { value: hints, configurable: true });
  }

  const android = "Mozilla/5.0 (Linux; Android 12; BRAVIA 4K) AppleWebKit/537.36";
  const mac = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15";
  const windows = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";
  const linux = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15";
  // [name, user agent, platform, architecture hint, inside the shell, expected]
  const cases: [string, string, string, string | undefined, boolean, string | undefined][] = [
    ["Android in a browser", android, "Linux armv8l", undefined, false, "androidtv-arm64"],
    ["32-bit Android in a browser", android.replace("Android 12", "Android 9; armv7l"), "Linux", undefined, false, "androidtv-v7"],
    ["Android in the shell", android, "Linux", undefined, true, "androidtv-native"],
    ["an Arm Mac", mac, "MacIntel", "arm", false, "darwin-aarch64"],
    ["an Intel Mac", mac, "MacIntel", "x86", false, "darwin-x86_64"],
    ["a Mac without hints", mac, "MacIntel", undefined, false, undefined],
    ["Windows", windows, "Win32", undefined, false, "windows-x86_64"],
    ["Windows on Arm", windows, "Win32", "ARM", false, "windows-aarch64"],
    ["the Linux shell", linux, "Linux x86_64", undefined, true, "linux-x86_64"],
    ["Linux in a browser", linux, "Linux x86_64", undefined, false, undefined],
  ];
  it.each(cases)("answers for %s", async (_name, userAgent, platform, architecture, inShell, expected) => {
    setBrowser(userAgent, platform, architecture);
    fakeShell.handle("get_update_target", () => "androidtv-native");
    if (!inShell) removeFakeShell();
    expect(await detectUpdateTarget()).toBe(expected);
  });

  it("asks the native side only on Android and Apple hosts, and answers none when it fails", async () => {
    setBrowser(windows, "Win32");
    await detectUpdateTarget();
    expect(fakeShell.calls).toEqual([]);
    setBrowser(mac, "MacIntel");
    fakeShell.handle("get_update_target", () => {
      throw "no target";
    });
    expect(await detectUpdateTarget()).toBeUndefined();
  });
});

describe("readCurrentVersion", () => {
  it("answers the shell's version, or the built-in one when that fails or there is no shell", async () => {
    fakeShell.handle("plugin:app|version", () => "0.18.0");
    expect(await readCurrentVersion()).toBe("0.18.0");
    fakeShell.handle("plugin:app|version", () => {
      throw "unavailable";
    });
    expect(await readCurrentVersion()).toBe("0.18.1");
    removeFakeShell();
    expect(await readCurrentVersion()).toBe("0.18.1");
  });
});
