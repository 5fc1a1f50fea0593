#!/usr/bin/env node
// The editor tools in the real program: writes the generated 1 MB and 5 MB Markdown documents
// (markdown_document.ts, loaded through the page's own Vite) to a temporary folder, then runs
// editor_tools_program.py under the end-to-end tests' runner (a virtual display, a private home).
// `make bench` runs it; `make test` never does. The build folder is TESSARAVINE_BUILD_DIR, else
// build/.
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { withPageModule } from "./page_bench_server.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const build = resolve(process.env.TESSARAVINE_BUILD_DIR ?? join(root, "build"));
if (!existsSync(join(build, "app", "tessaravine"))) {
  console.log(`editor tools in the program: skipped, ${build} holds no program`);
  process.exit(0);
}

const [typed, large] = await withPageModule("/bench/markdown_document.ts", ({ benchDocument }) => [
  benchDocument(1024 * 1024),
  benchDocument(),
]);

const folder = mkdtempSync(join(tmpdir(), "tessaravine-tools-bench-"));
try {
  const [small, big] = ["typed.md", "large.md"].map((name) => join(folder, name));
  writeFileSync(small, typed);
  writeFileSync(big, large);
  const run = spawnSync(join(root, "tests/e2e/run_e2e.sh"), [join(root, "bench/editor_tools_program.py"), small, big], {
    stdio: "inherit",
    env: { ...process.env, TESSARAVINE_BUILD_DIR: build },
  });
  process.exitCode = run.status ?? 1;
} finally {
  rmSync(folder, { recursive: true, force: true });
}
