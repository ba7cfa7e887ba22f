import { defineConfig, mergeConfig } from "vitest/config";
import viteConfig from "./vite.config.ts";

// Set before the test workers start, so that they inherit the zone and the default locale.
process.env.TZ = "UTC";
process.env.LANG = "en_US.UTF-8";
process.env.LC_ALL = "en_US.UTF-8";

export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      environment: "jsdom",
      include: ["**/*.test.{ts,tsx}"],
      exclude: ["node_modules/**", "dist/**", "e2e/**"],
      setupFiles: ["./test/setup.ts"],
      // Past the deadline of a wait for an event (test/setup.ts), so that a late event fails
      // that wait, with what the page showed, rather than the whole test.
      testTimeout: 30_000,
      hookTimeout: 30_000,
    },
  }),
);
