import { resolve } from "node:path";
import { defineConfig, mergeConfig } from "vitest/config";
import viteConfig from "../vite.config.ts";

process.env.TZ = "UTC";

// The front end's benchmarks, in the same jsdom page as its unit tests: npm run bench
export default mergeConfig(
  viteConfig,
  defineConfig({
    root: resolve(import.meta.dirname, ".."),
    test: {
      environment: "jsdom",
      include: ["bench/**/*.bench.{ts,tsx}"],
      setupFiles: ["./test/setup.ts"],
      testTimeout: 600_000,
      disableConsoleIntercept: true,
    },
  }),
);
