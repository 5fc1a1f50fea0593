import { defineConfig } from "vite";

// The product's web site comes from the build's configuration (CMake's TESSARAVINE_DOWNLOAD_HOST),
// the one value the host's configuration reads too.
const siteHost = process.env["TESSARAVINE_SITE_HOST"];
if (!siteHost || !/^[a-z0-9.-]+$/i.test(siteHost)) {
  throw new Error("TESSARAVINE_SITE_HOST must name the web site's host: build the page through CMake (make build).");
}

// The program embeds web/dist and serves it from its own origin, so every reference in the
// built page stays relative and every file stays a file (the policy admits fonts and scripts
// from the page's origin; nothing is inlined into the page).
export default defineConfig({
  base: "./",
  define: { __TESSARAVINE_SITE_HOST__: JSON.stringify(siteHost) },
  // Characters beyond ASCII written as escapes: the web view keeps a script that holds a single
  // character above U+00FF at two bytes a character, the page's whole source twice over.
  esbuild: { charset: "ascii" },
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
