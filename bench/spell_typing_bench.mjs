#!/usr/bin/env node
// Typing with spell checking on against off, in the real program: writes the generated 1 MB
// Markdown document (markdown_document.ts, loaded through the page's own Vite) to a temporary
// folder and runs spell_typing.py under the end-to-end tests' runner (a virtual display, a
// private home). `make bench` runs it; `make test` never does. The build folder is
// TESSARAVINE_BUILD_DIR, else build/.
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { withPageModule } from "./page_bench_server.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const build = resolve(process.env.TESSARAVINE_BUILD_DIR ?? join(root, "build"));
if (!existsSync(join(build, "app", "tessaravine"))) {
  console.log(`spell typing: skipped, ${build} holds no program`);
  process.exit(0);
}

const typed = await withPageModule("/bench/markdown_document.ts", ({ benchDocument }) => benchDocument(1024 * 1024));

const folder = mkdtempSync(join(tmpdir(), "tessaravine-spell-bench-"));
try {
  const document = join(folder, "typed.md");
  writeFileSync(document, typed);
  const run = spawnSync(join(root, "tests/e2e/run_e2e.sh"), [join(root, "bench/spell_typing.py"), document], {
    stdio: "inherit",
    env: { ...process.env, TESSARAVINE_BUILD_DIR: build },
  });
  process.exitCode = run.status ?? 1;
} finally {
  rmSync(folder, { recursive: true, force: true });
}
