import { defineConfig } from "vitest/config";

// The browser tests: the built pages in Debian's chromium, from a node test process.
export default defineConfig({
  test: {
    environment: "node",
    include: ["e2e/**/*.test.ts"],
    globalSetup: ["./e2e/globalSetup.ts"],
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
