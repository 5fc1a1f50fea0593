#!/usr/bin/env node
// The live preview of the generated 5 MB Markdown document in the real program, beside a bare
// WebKitGTK page: writes the document (markdown_document.ts, loaded through the page's own Vite)
// to a temporary file, then runs live_preview.py under the end-to-end tests' runner (a virtual
// display, a private home). `make bench` runs it; `make test` never does. The build folder is
// TESSARAVINE_BUILD_DIR, else build/.
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const build = resolve(process.env.TESSARAVINE_BUILD_DIR ?? join(root, "build"));
const bare = join(build, "bench", "bare_webview");
if (!existsSync(join(build, "app", "tessaravine")) || !existsSync(bare)) {
  console.log(`live preview: skipped, ${build} holds no program or bare WebKitGTK page`);
  process.exit(0);
}

const { createServer } = await import(pathToFileURL(resolve(root, "web/node_modules/vite/dist/node/index.js")).href);
const server = await createServer({
  root,
  configFile: false,
  logLevel: "error",
  appType: "custom",
  server: { middlewareMode: true, hmr: false, watch: null },
  optimizeDeps: { noDiscovery: true, include: [] },
});
let text;
try {
  text = (await server.ssrLoadModule("/bench/markdown_document.ts")).benchDocument();
} finally {
  await server.close();
}

const folder = mkdtempSync(join(tmpdir(), "tessaravine-preview-bench-"));
try {
  const document = join(folder, "bench.md");
  writeFileSync(document, text);
  const run = spawnSync(join(root, "tests/e2e/run_e2e.sh"), [join(root, "bench/live_preview.py"), document, bare], {
    stdio: "inherit",
    env: { ...process.env, TESSARAVINE_BUILD_DIR: build },
  });
  process.exitCode = run.status ?? 1;
} finally {
  rmSync(folder, { recursive: true, force: true });
}
