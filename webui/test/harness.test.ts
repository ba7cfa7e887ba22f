import { describe, expect, it } from "vitest";
import { FakeWorker, registerWorkerScript } from "./fakeWorker.ts";

interface Bridge {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): number;
  unlisten(event: string, id: number): void;
}
const bridge = () => (window as unknown as { __ORVANE_INTERNALS__: Bridge }).__ORVANE_INTERNALS__;

describe("test harness", () => {
  it("pins the zone and the locale", () => {
    expect(new Date(0).getHours()).toBe(0);
    expect(new Intl.NumberFormat().format(1234.5)).toBe("1,234.5");
    expect(navigator.language).toBe("en-US");
  });

  it("fakes the shell's bridge: handled commands, plain-text errors, events", async () => {
    fakeShell.handle("echo", (args) => args);
    await expect(bridge().invoke("echo", { a: 1 })).resolves.toEqual({ a: 1 });
    await expect(bridge().invoke("missing")).rejects.toBe("unknown command missing");
    expect(fakeShell.calls.map((c) => c.cmd)).toEqual(["echo", "missing"]);

    const seen: unknown[] = [];
    const id = bridge().listen("download://progress", (p) => seen.push(p));
    fakeShell.emit("download://progress", 1);
    bridge().unlisten("download://progress", id);
    fakeShell.emit("download://progress", 2);
    expect(seen).toEqual([1]);
  });

  it("fakes a Worker by URL, and fails one whose script is not there", async () => {
    registerWorkerScript("json-parse-worker", (message, reply) => reply({ parsed: JSON.parse(message as string) }));
    const worker = new Worker(new URL("/assets/json-parse-worker.js", location.href), { type: "module" });
    const answer = new Promise((resolve) => (worker.onmessage = (e) => resolve(e.data)));
    worker.postMessage('{"x":1}');
    await expect(answer).resolves.toEqual({ parsed: { x: 1 } });

    const missing = new Worker("/assets/nothing.js");
    await new Promise((resolve) => (missing.onerror = resolve));
    expect(FakeWorker.instances).toHaveLength(2);
  });
});
