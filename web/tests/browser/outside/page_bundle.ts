// Builds the outside-changes test page with Vite into memory and serves it to a browser page
// from a made-up origin: a bare editor with the outside changes, the agent bar, the live region
// and the history dialog, on the test's window for the test to drive.
import { resolve } from "node:path";
import type { Page } from "playwright-core";
import { build, type Rollup } from "vite";

export const TEST_ORIGIN = "http://outside.test";

const INDEX =
  '<!doctype html><html><head><meta charset="utf-8"></head><body style="margin:0"><div id="app" style="height:400px;display:flex;flex-direction:column"></div><script type="module" src="./entry.js"></script></body></html>';

export async function buildTestPage(): Promise<Map<string, string>> {
  const output = (await build({
    configFile: false,
    root: resolve(import.meta.dirname, "../../.."),
    logLevel: "silent",
    build: {
      write: false,
      target: "es2022",
      modulePreload: false,
      minify: false,
      cssCodeSplit: false,
      rollupOptions: {
        input: resolve(import.meta.dirname, "page_entry.ts"),
        output: { entryFileNames: "entry.js", chunkFileNames: "[name]-[hash].js", assetFileNames: "[name][extname]", format: "es" },
      },
    },
  })) as Rollup.RollupOutput;
  const files = new Map<string, string>();
  const styles: string[] = [];
  for (const chunk of output.output) {
    files.set(chunk.fileName, chunk.type === "chunk" ? chunk.code : String(chunk.source));
    if (chunk.fileName.endsWith(".css")) styles.push(chunk.fileName);
  }
  const links = styles.map((name) => `<link rel="stylesheet" href="./${name}">`).join("");
  files.set("index.html", INDEX.replace("</head>", `${links}</head>`));
  return files;
}

export async function openTestPage(page: Page, files: Map<string, string>): Promise<void> {
  await page.route(`${TEST_ORIGIN}/**`, (route) => {
    const path = new URL(route.request().url()).pathname.slice(1);
    const body = files.get(path);
    if (body === undefined) return route.fulfill({ status: 404, body: "" });
    const type = path.endsWith(".html") ? "text/html" : path.endsWith(".css") ? "text/css" : "text/javascript";
    return route.fulfill({ status: 200, contentType: type, body });
  });
  await page.goto(`${TEST_ORIGIN}/index.html`);
  await page.waitForFunction(() => "tvOutside" in window);
}
