/// <reference types="vitest" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { REPORT_FONT_MODULE, reportFont } from "./build-tools/reportFont";

// One module script and one style sheet under /assets/, nothing inline: the page runs under a
// content policy that allows scripts from its own origin only.
export default defineConfig({
  plugins: [react(), reportFont()],
  base: "/",
  build: {
    outDir: "dist",
    assetsDir: "assets",
    modulePreload: false,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    sourcemap: false,
    rollupOptions: {
      output: {
        // The report's font is data, not code: a chunk of its own beside the PDF writer, both
        // loaded only when a PDF is made.
        manualChunks: (id) => (id.includes(REPORT_FONT_MODULE) ? "report-font" : undefined),
      },
    },
  },
  test: {
    include: ["src/**/*.test.ts"],
    environment: "node",
  },
});
