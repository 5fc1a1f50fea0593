// Loads a page benchmark through the page's own Vite, outside the test runner: the browser-test
// harness registers its clean-up with the runner's hooks, which exist only inside a test run, so
// the benchmark gets hooks that do nothing and closes its pages itself.
import { dirname, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const self = fileURLToPath(import.meta.url);

/** The runner's hooks as the harness sees them here (this module stands in for the runner). */
export const beforeAll = () => {};
export const afterEach = () => {};
export const afterAll = () => {};

/** Runs `run(module)` over the module at `path` (from the repository's root), then closes Vite. */
export async function withPageModule(path, run) {
  process.env["TESSARAVINE_PAGE_SERVER"] ??= resolve(root, "build/app/tessaravine_test_page_server");
  const { createServer } = await import(pathToFileURL(resolve(root, "web/node_modules/vite/dist/node/index.js")).href);
  const server = await createServer({
    root,
    configFile: false,
    logLevel: "error",
    appType: "custom",
    server: { middlewareMode: true, hmr: false, watch: null },
    optimizeDeps: { noDiscovery: true, include: [] },
    resolve: { alias: { vitest: self } },
  });
  try {
    return await run(await server.ssrLoadModule(path));
  } finally {
    await server.close();
  }
}
