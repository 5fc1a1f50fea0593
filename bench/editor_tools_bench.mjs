#!/usr/bin/env node
// Runs the editor tools' benchmark (editor_tools.ts) in the built page: the page's browser-test
// harness and the benchmark load through the page's own Vite. `make bench` runs it after the
// build; `make test` never does.
import { withPageModule } from "./page_bench_server.mjs";

const ok = await withPageModule("/bench/editor_tools.ts", (bench) => bench.main());
process.exit(ok ? 0 : 1);
