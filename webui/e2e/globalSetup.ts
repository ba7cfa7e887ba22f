// Builds the front end once for the browser tests, into a folder of its own, with their test pages
// added as more entries; the tests read the folder through inject("distDir").
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { build } from "vite";
import type { TestProject } from "vitest/node";

declare module "vitest" {
  export interface ProvidedContext {
    distDir: string;
  }
}

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const outDir = await mkdtemp(join(tmpdir(), "orvane-webui-e2e-"));
  const webui = resolve(import.meta.dirname, "..");
  process.env.ORVANE_WEBUI_OUT_DIR = outDir;
  await build({
    configFile: join(webui, "vite.config.ts"),
    root: webui,
    logLevel: "warn",
    build: {
      rollupOptions: {
        input: {
          e2eKit: join(webui, "e2e/kit/index.html"),
          e2eSources: join(webui, "e2e/sources/index.html"),
          e2eCatalogue: join(webui, "e2e/catalogue/index.html"),
          e2eLive: join(webui, "e2e/live/index.html"),
          e2eFilm: join(webui, "e2e/film/index.html"),
        },
      },
    },
  });
  project.provide("distDir", outDir);
  return () => rm(outDir, { recursive: true, force: true });
}
