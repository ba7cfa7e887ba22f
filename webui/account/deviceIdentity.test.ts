import { beforeEach, describe, expect, it, vi } from "vitest";
import { removeFakeShell } from "../test/fakeShell.ts";

async function freshModule() {
  vi.resetModules();
  return import("./deviceIdentity.ts");
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const saves = () => fakeShell.calls.filter((c) => c.cmd === "save_device_pairing_state").map((c) => c.args);
const settle = () => new Promise((done) => setTimeout(done, 0));

beforeEach(() => {
  localStorage.clear();
  delete (window as { OrvaneAndroidPlayer?: unknown }).OrvaneAndroidPlayer;
  fakeShell.handle("save_device_pairing_state", () => null);
});

describe("device id", () => {
  it("replaces the id every early build shared with a new UUID and keeps it", async () => {
    localStorage.setItem("androidtv_device_id", "5da8cb74-a335-4ffb-b985-d79764b6");
    const m = await freshModule();
    const id = m.getDeviceId();
    expect(id).toMatch(UUID);
    expect(m.getDeviceId()).toBe(id);
    expect(localStorage.getItem("androidtv_device_id")).toBe(id);
  });

  it("takes the native id over local storage and saves only after the first load", async () => {
    localStorage.setItem("androidtv_device_id", "local-id");
    localStorage.setItem("androidtv_registration_secret", "legacy-r");
    localStorage.setItem("androidtv_device_secret", "legacy-d");
    fakeShell.handle("load_device_pairing_state", () => ({ deviceId: "native-id", registrationSecret: "r", deviceSecret: null }));
    const m = await freshModule();
    m.clearDeviceId();
    expect(saves()).toEqual([]); // nothing loaded yet: the stored secrets must not be overwritten

    localStorage.setItem("androidtv_device_id", "local-id");
    await m.loadSecurePairingState();
    expect(m.getDeviceId()).toBe("native-id");
    expect(localStorage.getItem("androidtv_registration_secret")).toBeNull();
    expect(localStorage.getItem("androidtv_device_secret")).toBeNull();

    m.clearDeviceId();
    await settle();
    expect(saves()).toEqual([{ state: {} }]);
    expect(localStorage.getItem("androidtv_device_id")).toBeNull();
  });

  it("keeps the local id and saves nothing when the native load fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    localStorage.setItem("androidtv_device_id", "local-id");
    fakeShell.handle("load_device_pairing_state", () => {
      throw "Failed to read device pairing state: denied";
    });
    const m = await freshModule();
    await m.loadSecurePairingState();
    expect(warn).toHaveBeenCalledWith("[device-id] Failed to load secure pairing state", expect.anything());
    m.clearDeviceId();
    expect(saves()).toEqual([]);
  });

  it("moves secrets left in the native state into the Android bridge and rewrites the state with the id alone", async () => {
    const bridgeSaves: string[] = [];
    (window as { OrvaneAndroidPlayer?: unknown }).OrvaneAndroidPlayer = {
      loadPairingSecrets: () => JSON.stringify({ ok: true }),
      savePairingSecrets: (json: string) => (bridgeSaves.push(json), JSON.stringify({ ok: true })),
      clearPairingSecrets: () => JSON.stringify({ ok: true }),
    };
    fakeShell.handle("load_device_pairing_state", () => ({ deviceId: "d1", registrationSecret: "r", deviceSecret: "s" }));
    const m = await freshModule();
    await m.loadSecurePairingState();
    expect(bridgeSaves.map((j) => JSON.parse(j))).toEqual([{ registrationSecret: "r", deviceSecret: "s" }]);
    expect(saves()).toEqual([{ state: { deviceId: "d1" } }]);
  });

  it.each([
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", "Linux"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "Windows"],
    ["Mozilla/5.0 (Linux; Android 14; TV)", "Android"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "macOS"],
    ["Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)", "iOS"],
    ["curl/8", "Web"],
  ])("reports %s as %s and names the device after it", async (ua, platform) => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue(ua);
    removeFakeShell();
    const m = await freshModule();
    expect(m.platformName()).toBe(platform);
    const { backendClient } = await import("../sources/backendClient.ts");
    let body: unknown;
    backendClient.beforeSend = (_url, options) => {
      body = options.body;
      throw new Error("stop before the network");
    };
    await expect(m.registerThisDevice()).rejects.toThrow();
    const id = m.getDeviceId();
    expect(body).toEqual({
      device_id: id,
      device_name: `${platform} - ${id.slice(0, 8)}`,
      device_platform: platform,
    });
  });
});
