#!/usr/bin/env node
// Table mode against plain mode on large CSV files: first in the built page in Chromium under the
// browser tests' mock host (table_mode.ts), then in the real program under the end-to-end tests'
// runner (table_mode.py, a virtual display and a private home) over the same files written to a
// temporary folder. `make bench` runs it; `make test` never does. The build folder is
// TESSARAVINE_BUILD_DIR, else build/.
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { withPageModule } from "./page_bench_server.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const build = resolve(process.env.TESSARAVINE_BUILD_DIR ?? join(root, "build"));
process.env["TESSARAVINE_PAGE_SERVER"] ??= join(build, "app", "tessaravine_test_page_server");

let files;
const chromium = await withPageModule("/bench/table_mode.ts", async (bench) => {
  files = { short: bench.shortFile(), wide: bench.wideFile() };
  return process.env["BENCH_SKIP_CHROMIUM"] ? true : bench.main();
});

if (!existsSync(join(build, "app", "tessaravine"))) {
  console.log(`table mode in the real program: skipped, ${build} holds no program`);
  process.exit(chromium ? 0 : 1);
}
const folder = mkdtempSync(join(tmpdir(), "tessaravine-table-bench-"));
try {
  const paths = [];
  for (const [name, text] of Object.entries(files)) {
    // The same bytes twice: as CSV the program opens it in table mode, as text in plain mode.
    for (const extension of ["csv", "txt"]) {
      const path = join(folder, `${name}.${extension}`);
      writeFileSync(path, text);
      paths.push(path);
    }
  }
  const run = spawnSync(join(root, "tests/e2e/run_e2e.sh"), [join(root, "bench/table_mode.py"), ...paths], {
    stdio: "inherit",
    env: { ...process.env, TESSARAVINE_BUILD_DIR: build },
  });
  process.exitCode = run.status === 0 && chromium ? 0 : 1;
} finally {
  rmSync(folder, { recursive: true, force: true });
}
