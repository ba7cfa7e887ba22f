import { describe, expect, it } from "vitest";
import { convertFileSrc, emit, invoke, listen, opener } from "./index.ts";

// A bridge like the one the shell injects, enough for these tests.
function installBridge() {
  const calls: { cmd: string; args: unknown }[] = [];
  const listeners = new Map<number, { event: string; handler: (p: unknown) => void }>();
  let next = 1;
  (window as unknown as Record<string, unknown>).__ORVANE_INTERNALS__ = {
    invoke: async (cmd: string, args?: unknown) => {
      calls.push({ cmd, args });
      if (cmd === "fails") throw "Command fails not found";
      return { echoed: cmd };
    },
    listen: (event: string, handler: (p: unknown) => void) => {
      listeners.set(next, { event, handler });
      return next++;
    },
    unlisten: (_event: string, id: number) => void listeners.delete(id),
  };
  const deliver = (event: string, payload: unknown) => {
    for (const l of [...listeners.values()]) if (l.event === event) l.handler(payload);
  };
  return { calls, deliver };
}

describe("native", () => {
  it("invokes commands and passes their rejections on as they are", async () => {
    const bridge = installBridge();
    await expect(invoke("greet", { name: "Ada" })).resolves.toEqual({ echoed: "greet" });
    await expect(invoke("fails")).rejects.toBe("Command fails not found");
    await opener.openUrl("https://orvane.tv/");
    await emit("ping");
    expect(bridge.calls.slice(2)).toEqual([
      { cmd: "plugin:opener|open_url", args: { url: "https://orvane.tv/", with: undefined } },
      { cmd: "plugin:event|emit", args: { event: "ping", payload: null } },
    ]);
  });

  it("delivers events until unsubscribed", async () => {
    const bridge = installBridge();
    const seen: unknown[] = [];
    const unlisten = await listen<number>("tick", (n) => seen.push(n));
    bridge.deliver("tick", 1);
    bridge.deliver("other", 9);
    unlisten();
    bridge.deliver("tick", 2);
    expect(seen).toEqual([1]);
  });

  it("makes asset addresses segment by segment", () => {
    expect(convertFileSrc("/data/downloads/My Film #1.mp4")).toBe(
      "asset://localhost/data/downloads/My%20Film%20%231.mp4",
    );
  });

  it("rejects with a text outside the shell", async () => {
    delete (window as unknown as Record<string, unknown>).__ORVANE_INTERNALS__;
    await expect(invoke("greet")).rejects.toBe("the native shell is not available");
  });
});
