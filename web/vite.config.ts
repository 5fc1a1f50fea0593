import { defineConfig } from "vite";

// The program embeds web/dist and serves it from its own origin, so every reference in the
// built page stays relative and every file stays a file (the policy admits fonts and scripts
// from the page's origin; nothing is inlined into the page).
export default defineConfig({
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    assetsInlineLimit: 0,
    target: "es2022",
    sourcemap: false,
    reportCompressedSize: false,
  },
});
