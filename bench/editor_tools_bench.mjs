#!/usr/bin/env node
// Runs the editor tools' benchmark (editor_tools.ts) in the built page: the page's browser-test
// harness and the benchmark load through the page's own Vite. `make bench` runs it after the
// build; `make test` never does.
import { dirname, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
process.env["TESSARAVINE_PAGE_SERVER"] ??= resolve(root, "build/app/tessaravine_test_page_server");
const { createServer } = await import(pathToFileURL(resolve(root, "web/node_modules/vite/dist/node/index.js")).href);
const server = await createServer({
  root,
  configFile: false,
  logLevel: "error",
  appType: "custom",
  server: { middlewareMode: true, hmr: false, watch: null },
  optimizeDeps: { noDiscovery: true, include: [] },
});
let ok = false;
try {
  const bench = await server.ssrLoadModule("/bench/editor_tools.ts");
  ok = await bench.main();
} finally {
  await server.close();
}
process.exit(ok ? 0 : 1);
