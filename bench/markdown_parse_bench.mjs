#!/usr/bin/env node
// Runs the page's Markdown parse benchmark (markdown_parse.ts) under Node, its TypeScript loaded
// through the page's own Vite. `make bench` runs it; `make test` never does.
import { withPageModule } from "./page_bench_server.mjs";

process.exitCode = (await withPageModule("/bench/markdown_parse.ts", (bench) => bench.main())) ? 0 : 1;
