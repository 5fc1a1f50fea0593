// Builds the Markdown test page with Vite into memory and serves it to a browser page from a
// made-up origin, with no policy in the way: what the tests see is what the code does.
import { resolve } from "node:path";
import type { Page } from "playwright-core";
import { build, type Rollup } from "vite";

export const TEST_ORIGIN = "http://markdown.test";

const INDEX = '<!doctype html><html><head><meta charset="utf-8"></head><body><script type="module" src="./entry.js"></script></body></html>';

/** The built files by path. */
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
      rollupOptions: {
        input: resolve(import.meta.dirname, "page_entry.ts"),
        output: { entryFileNames: "entry.js", chunkFileNames: "[name]-[hash].js", format: "es" },
      },
    },
  })) as Rollup.RollupOutput;
  const files = new Map<string, string>([["index.html", INDEX]]);
  for (const chunk of output.output) files.set(chunk.fileName, chunk.type === "chunk" ? chunk.code : String(chunk.source));
  return files;
}

/** Opens the built page in a browser page and waits for its code. */
export async function openTestPage(page: Page, files: Map<string, string>): Promise<void> {
  await page.route(`${TEST_ORIGIN}/**`, (route) => {
    const path = new URL(route.request().url()).pathname.slice(1);
    const body = files.get(path);
    if (body === undefined) return route.fulfill({ status: 404, body: "" });
    return route.fulfill({ status: 200, contentType: path.endsWith(".html") ? "text/html" : "text/javascript", body });
  });
  await page.goto(`${TEST_ORIGIN}/index.html`);
  await page.waitForFunction(() => "tvMarkdown" in window);
}
