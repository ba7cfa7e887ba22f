import { beforeEach, describe, expect, it, vi } from "vitest";
import { removeFakeShell } from "../test/fakeShell.ts";

async function freshModule() {
  vi.resetModules();
  return import("./storedAuthState.ts");
}

const record = { id: "u1", email: "a@example.com" };

beforeEach(() => localStorage.clear());

describe("stored sign-in", () => {
  it("falls back to local storage while the credential store fails, and drops that copy on the next save", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    let native: string | null = null;
    let failing = true;
    fakeShell.handle("save_native_auth_state", (args) => {
      if (failing) throw "Secure native auth storage unavailable: no keyring";
      native = (args as { value: string }).value;
      return null;
    });
    const m = await freshModule();
    await m.persistAuthState("t1", record);
    expect(JSON.parse(localStorage.getItem(m.LOCAL_AUTH_KEY)!)).toEqual({ token: "t1", record });
    expect(warn).toHaveBeenCalledWith("[native-auth] Native secure storage is unavailable; using app-local session storage.");

    failing = false;
    m.setRegisteredDeviceId("d1");
    await m.persistAuthState("t2", record);
    expect(JSON.parse(native!)).toEqual({ token: "t2", record, registeredDeviceId: "d1" });
    expect(localStorage.getItem(m.LOCAL_AUTH_KEY)).toBeNull();
  });

  it("applies writes in the order they were issued, whatever each one takes", async () => {
    const writes: string[] = [];
    let release!: () => void;
    const slow = new Promise<void>((done) => (release = done));
    fakeShell.handle("save_native_auth_state", async (args) => {
      const { token } = JSON.parse((args as { value: string }).value);
      if (token === "first") await slow;
      writes.push(token);
      return null;
    });
    fakeShell.handle("clear_native_auth_state", () => (writes.push("cleared"), null));
    const m = await freshModule();
    const first = m.persistAuthState("first", record);
    const cleared = m.persistAuthState("", null);
    const last = m.persistAuthState("last", record);
    release();
    await Promise.all([first, cleared, last]);
    expect(writes).toEqual(["first", "cleared", "last"]);
  });

  it("prefers the credential store inside the shell and removes the local copy", async () => {
    fakeShell.handle("load_native_auth_state", () => JSON.stringify({ token: "native", record, registeredDeviceId: 7 }));
    localStorage.setItem("orvane_native_auth", JSON.stringify({ token: "local", record, registeredDeviceId: "d9" }));
    const m = await freshModule();
    expect(await m.loadStoredAuthState()).toEqual({ token: "native", record });
    expect(m.getRegisteredDeviceId()).toBeNull();
    expect(localStorage.getItem("orvane_native_auth")).toBeNull();
  });

  it("reads local storage outside the shell and when the credential store fails", async () => {
    const text = JSON.stringify({ token: "local", record, registeredDeviceId: "d9" });
    fakeShell.handle("load_native_auth_state", () => {
      throw "Secure native auth storage unavailable: locked";
    });
    localStorage.setItem("orvane_native_auth", text);
    let m = await freshModule();
    expect(await m.loadStoredAuthState()).toMatchObject({ token: "local" });
    expect(m.getRegisteredDeviceId()).toBe("d9");

    removeFakeShell();
    m = await freshModule();
    expect(await m.loadStoredAuthState()).toMatchObject({ token: "local", registeredDeviceId: "d9" });
  });
});
