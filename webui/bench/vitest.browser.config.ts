import { defineConfig } from "vitest/config";

// The benchmarks that only a browser can measure: the built pages in Debian's chromium, as the
// browser tests run them: npx vitest run --config bench/vitest.browser.config.ts
export default defineConfig({
  test: {
    environment: "node",
    include: ["bench/**/*.browser.bench.ts"],
    globalSetup: ["./e2e/globalSetup.ts"],
    testTimeout: 600_000,
    hookTimeout: 120_000,
    disableConsoleIntercept: true,
  },
});
