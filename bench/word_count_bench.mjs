#!/usr/bin/env node
// Runs the page's word count benchmark (word_count.ts) under Node, its TypeScript loaded
// through the page's own Vite. `make bench` runs it; `make test` never does.
import { dirname, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const { createServer } = await import(pathToFileURL(resolve(root, "web/node_modules/vite/dist/node/index.js")).href);
const server = await createServer({
  root,
  configFile: false,
  logLevel: "error",
  appType: "custom",
  server: { middlewareMode: true, hmr: false, watch: null },
  optimizeDeps: { noDiscovery: true, include: [] },
  // Every module through Vite, so that the benchmark's own imports of the editor's packages and the
  // page's are one instance each.
  ssr: { noExternal: true },
});
const bench = await server.ssrLoadModule("/bench/word_count.ts");
const ok = bench.main();
// The editor's Markdown loads code-block languages on its own time: the server stays up until
// the process ends, so no late import finds it closed.
process.exit(ok ? 0 : 1);
