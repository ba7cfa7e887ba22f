// Debian's chromium driven by playwright-core: headless, a fresh profile and HOME per launch
// (chromium writes under ~/.config even with a temporary profile), the sandbox off only as root.
import { accessSync, constants } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";
import { chromium, type BrowserContext } from "playwright-core";

function findChromium(): string {
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    const candidate = join(dir, "chromium");
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  return "/usr/bin/chromium";
}

export interface Chromium {
  context: BrowserContext;
  close(): Promise<void>;
}

export async function launchChromium(): Promise<Chromium> {
  const home = await mkdtemp(join(tmpdir(), "orvane-chromium-"));
  const context = await chromium.launchPersistentContext(join(home, "profile"), {
    executablePath: findChromium(),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: [
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      // The product's own server never resolves, so the page's requests to it (the start-up update
      // check) stay on this machine; tests that need that origin route it themselves.
      "--host-resolver-rules=MAP orvane.tv ~NOTFOUND",
    ],
    env: { ...process.env, HOME: home },
    viewport: { width: 1280, height: 720 },
  });
  return {
    context,
    async close() {
      await context.close();
      await rm(home, { recursive: true, force: true });
    },
  };
}

/** An init script that records the page's policy violations in window.__violations. */
export const collectViolations = `
  window.__violations = [];
  document.addEventListener("securitypolicyviolation", (e) => {
    window.__violations.push(e.violatedDirective + " " + e.blockedURI);
  });
`;
