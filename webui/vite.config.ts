import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig, type Plugin } from "vite";

// The one version value of the product lives in ../VERSION; the native build reads the same file.
const appVersion = readFileSync(resolve(import.meta.dirname, "../VERSION"), "utf8").trim();

// The boot splash shows the version before any script runs, so the page text carries it too.
const versionInPage: Plugin = {
  name: "orvane-version-in-page",
  transformIndexHtml: (html) => html.replaceAll("%ORVANE_APP_VERSION%", appVersion),
};

// sonner writes its stylesheet into a style element when it loads; the page policy refuses that
// element (and reports it), and theme.css bundles the same sheet, so the write is taken out.
const sonnerWithoutStyleElement: Plugin = {
  name: "orvane-sonner-without-style-element",
  transform(code, id) {
    if (!/[\\/]node_modules[\\/]sonner[\\/]dist[\\/]index\.m?js$/.test(id)) return null;
    return code.replace(/^__insertCSS\(/m, "void (");
  },
};

// The origin of the product's backend is a build setting: the product's own server for builds,
// the local orvane-backend for the development server, unless ORVANE_BACKEND_URL names another.
// ORVANE_PRODUCT_URL names the product's own server.
const backendUrl: Plugin = {
  name: "orvane-backend-url",
  config: (_config, { command }) => ({
    define: {
      __ORVANE_BACKEND_URL__: JSON.stringify(
        process.env.ORVANE_BACKEND_URL ??
          (command === "serve" ? "http://127.0.0.1:8090" : "https://orvane.tv"),
      ),
      // The update manifest, the web portal and the legal pages stay on the product's own server in
      // every build: a local backend serves none of them, and the native updater reads the same manifest.
      __ORVANE_PRODUCT_URL__: JSON.stringify(process.env.ORVANE_PRODUCT_URL ?? "https://orvane.tv"),
    },
  }),
};

export default defineConfig({
  plugins: [react(), tailwindcss(), versionInPage, sonnerWithoutStyleElement, backendUrl],
  define: {
    __APP_VERSION__: JSON.stringify(appVersion),
  },
  server: { port: 1420, strictPort: true },
  build: {
    outDir: process.env.ORVANE_WEBUI_OUT_DIR ?? "dist",
    emptyOutDir: true,
    // Every script must be a file of its own: the page policy admits scripts by hash, never inline.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        main: resolve(import.meta.dirname, "index.html"),
        windowsLiveOverlay: resolve(import.meta.dirname, "windows-live-overlay.html"),
      },
    },
  },
});
