#!/usr/bin/env node
// The live preview in the real program: the generated 5 MB Markdown document opened beside a
// bare WebKitGTK page, and typing into a 1 MB one beside a plain CodeMirror 6 editor. Writes the
// documents (markdown_document.ts, loaded through the page's own Vite) and the plain editor's
// script (bundled by the same Vite from the page's own packages) to a temporary folder, then runs
// live_preview.py under the end-to-end tests' runner (a virtual display, a private home).
// `make bench` runs it; `make test` never does. The build folder is TESSARAVINE_BUILD_DIR, else
// build/.
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { withPageModule } from "./page_bench_server.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const build = resolve(process.env.TESSARAVINE_BUILD_DIR ?? join(root, "build"));
const bare = join(build, "bench", "bare_webview");
if (!existsSync(join(build, "app", "tessaravine")) || !existsSync(bare)) {
  console.log(`live preview: skipped, ${build} holds no program or bare WebKitGTK page`);
  process.exit(0);
}

const [large, typed] = await withPageModule("/bench/markdown_document.ts", ({ benchDocument }) => [
  benchDocument(),
  benchDocument(1024 * 1024),
]);

// The yardstick of typing: CodeMirror's own Markdown language, line wrapping and history, no more.
const PLAIN_EDITOR = `
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { markdown } from "@codemirror/lang-markdown";
import { EditorState } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
window.benchPlainEditor = (text, parent) => new EditorView({
  parent,
  state: EditorState.create({
    doc: text,
    extensions: [markdown(), EditorView.lineWrapping, history(), keymap.of([...defaultKeymap, ...historyKeymap])],
  }),
});
`;
const { build: viteBuild } = await import(pathToFileURL(resolve(root, "web/node_modules/vite/dist/node/index.js")).href);
const bundled = await viteBuild({
  configFile: false,
  root: join(root, "web"),
  logLevel: "silent",
  plugins: [
    {
      name: "plain-editor",
      resolveId: (id) => (id === "plain-editor" ? "\0plain-editor" : null),
      load: (id) => (id === "\0plain-editor" ? PLAIN_EDITOR : null),
    },
  ],
  build: { write: false, minify: false, rollupOptions: { input: "plain-editor", output: { format: "iife" } } },
});
const plainScript = (Array.isArray(bundled) ? bundled[0] : bundled).output[0].code;

const folder = mkdtempSync(join(tmpdir(), "tessaravine-preview-bench-"));
try {
  const [document, small, plain] = ["large.md", "typed.md", "plain_editor.js"].map((name) => join(folder, name));
  writeFileSync(document, large);
  writeFileSync(small, typed);
  writeFileSync(plain, plainScript);
  const args = [join(root, "bench/live_preview.py"), document, bare, small, plain];
  const run = spawnSync(join(root, "tests/e2e/run_e2e.sh"), args, {
    stdio: "inherit",
    env: { ...process.env, TESSARAVINE_BUILD_DIR: build },
  });
  process.exitCode = run.status ?? 1;
} finally {
  rmSync(folder, { recursive: true, force: true });
}
