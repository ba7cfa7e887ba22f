// Starts the product's real backend on 127.0.0.1 for tests that talk to it through the client
// library, and makes signed-up, verified accounts the way a user would (the code from the mail).
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

export const BACKEND_BINARY =
  process.env.ORVANE_BACKEND_BIN ?? resolve(import.meta.dirname, "../../build/backend/orvane-backend");

export interface BackendServer {
  url: string;
  dataDir: string;
  /** A signed-up account whose address is verified, ready for password sign-in. */
  createAccount(email: string, password?: string): Promise<void>;
  /** Revokes a device record of the account through the backend's own command line. */
  revokeDevice(email: string, deviceId: string, action: "wipe" | "logout"): void;
  /** What the backend wrote to its standard error so far. */
  log(): string;
  stop(): Promise<void>;
}

export const TEST_PASSWORD = "correct horse battery";

async function post(url: string, body: unknown): Promise<void> {
  const response = await fetch(url, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${url} answered ${response.status}: ${await response.text()}`);
}

function mailedCode(dataDir: string, email: string): string {
  const spool = join(dataDir, "mail-spool");
  let code: string | undefined;
  for (const file of readdirSync(spool).filter((f) => f.endsWith(".eml")).sort()) {
    const text = readFileSync(join(spool, file), "utf8");
    if (!text.startsWith(`To: ${email}\r\n`)) continue;
    code = /code: ([A-Za-z0-9_.-]+)/.exec(text)?.[1] ?? code;
  }
  if (!code) throw new Error(`no mail to ${email}`);
  return code;
}

/**
 * `allowOrigin`: a page origin the backend answers cross-origin requests of, besides the program's.
 * `oauth2Providers`: the backend's OAuth2 provider settings file.
 * The data folder is on a memory file system where there is one: the backend waits for the disk at
 * every commit, and on a machine busy writing that made its start alone outlast a test's deadline.
 */
export async function startBackend(
  options: { allowOrigin?: string; oauth2Providers?: Record<string, unknown> } = {},
): Promise<BackendServer> {
  const parent = existsSync("/dev/shm") ? "/dev/shm" : tmpdir();
  const dataDir = mkdtempSync(join(parent, "orvane-webui-backend-"));
  if (options.oauth2Providers) {
    writeFileSync(join(dataDir, "oauth2-providers.json"), JSON.stringify(options.oauth2Providers));
  }
  const args = ["--data", dataDir, "--listen", "127.0.0.1:0"];
  if (options.allowOrigin) args.push("--allow-origin", options.allowOrigin);
  const child: ChildProcess = spawn(BACKEND_BINARY, args, {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let log = "";
  child.stderr!.on("data", (chunk) => {
    log += chunk;
    process.stderr.write(chunk);
  });
  const url = await new Promise<string>((resolveUrl, reject) => {
    let out = "";
    child.stdout!.on("data", (chunk) => {
      out += chunk;
      const port = /listening on port (\d+)/.exec(out)?.[1];
      if (port) resolveUrl(`http://127.0.0.1:${port}`);
    });
    child.on("error", reject);
    child.on("exit", (code) => reject(new Error(`orvane-backend exited with ${code}`)));
  });
  const users = `${url}/api/collections/users`;
  return {
    url,
    dataDir,
    async createAccount(email, password = TEST_PASSWORD) {
      await post(`${users}/records`, { email, password, passwordConfirm: password, emailVisibility: true });
      await post(`${users}/request-verification`, { email });
      await post(`${users}/confirm-verification`, { token: mailedCode(dataDir, email) });
    },
    log: () => log,
    revokeDevice(email, deviceId, action) {
      const run = spawnSync(BACKEND_BINARY, ["revoke-device", "--data", dataDir, "--email", email, "--device-id", deviceId, "--action", action], { encoding: "utf8" });
      if (run.status !== 0) throw new Error(`revoke-device failed: ${run.stderr}`);
    },
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((done) => child.once("exit", done));
        child.kill("SIGTERM");
        await exited;
      }
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/** The address of a port on 127.0.0.1 that nothing listens on: every request to it fails. */
export async function unreachableUrl(): Promise<string> {
  const { createServer } = await import("node:net");
  const server = createServer();
  await new Promise<void>((listening) => server.listen(0, "127.0.0.1", listening));
  const { port } = server.address() as { port: number };
  await new Promise((closed) => server.close(closed));
  return `http://127.0.0.1:${port}`;
}
