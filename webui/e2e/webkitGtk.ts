// WebKitGTK, the engine of the program's web view, set up as the program sets it up (website data
// on disk), on an Xvfb display of its own: e2e/webkit_page.py loads a page and runs functions in it,
// for the benchmarks that must measure a page in that engine.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

const HELPER = join(import.meta.dirname, "webkit_page.py");

export interface WebKitGtk {
  /** Runs `body` (a function's source) with `arg` in the page and answers what its promise resolves to. */
  run<T>(body: string, arg: unknown): Promise<T>;
  close(): Promise<void>;
}

export const webKitGtkAvailable = () =>
  existsSync("/usr/bin/Xvfb") &&
  existsSync("/usr/lib/x86_64-linux-gnu/girepository-1.0/WebKit2-4.1.typelib") &&
  existsSync("/usr/lib/python3/dist-packages/gi");

const ended = (child: ChildProcess, kill = true) =>
  new Promise<void>((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.once("exit", () => resolve());
    if (kill) child.kill();
  });

function freeDisplay(): number {
  let display = 150;
  while (existsSync(`/tmp/.X11-unix/X${display}`) || existsSync(`/tmp/.X${display}-lock`)) display++;
  return display;
}

export async function launchWebKitGtk(url: string): Promise<WebKitGtk> {
  const display = freeDisplay();
  // -displayfd says when the server takes connections.
  const xvfb = spawn("Xvfb", [`:${display}`, "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-displayfd", "1"], { stdio: ["ignore", "pipe", "ignore"] });
  await new Promise<void>((resolve, reject) => {
    xvfb.stdout!.once("data", () => resolve());
    xvfb.once("exit", () => reject(new Error("Xvfb did not start")));
  });
  const folder = await mkdtemp(join(tmpdir(), "orvane-webkit-page-"));
  const helper = spawn("/usr/bin/python3", [HELPER, url, folder], {
    stdio: ["pipe", "pipe", "inherit"],
    env: { ...process.env, DISPLAY: `:${display}`, NO_AT_BRIDGE: "1" },
  });
  const lines = createInterface({ input: helper.stdout! })[Symbol.asyncIterator]();
  const nextReply = async () => {
    const line = await lines.next();
    if (line.done) throw new Error("the WebKitGTK page ended");
    return JSON.parse(line.value) as { loaded?: boolean; value?: unknown; error?: string };
  };
  await nextReply();
  return {
    async run<T>(body: string, arg: unknown) {
      helper.stdin!.write(`${JSON.stringify({ body, arg })}\n`);
      const reply = await nextReply();
      if (reply.error !== undefined) throw new Error(reply.error);
      return reply.value as T;
    },
    async close() {
      helper.stdin!.end();
      await ended(helper, false);
      await ended(xvfb);
      await rm(folder, { recursive: true, force: true });
    },
  };
}
