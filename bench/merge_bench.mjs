// The page's merge of an outside change: a 1 MB Markdown document with 100 scattered edits on
// each side must merge inside the merge's own deadline (750 ms), without falling back to the
// user's text. Loads the page's TypeScript through Vite, as the page's tests do.
// Usage: node bench/merge_bench.mjs [web folder]
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const webDir = resolve(process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), "..", "web"));
const vite = await import(pathToFileURL(createRequire(join(webDir, "package.json")).resolve("vite")).href);
const server = await vite.createServer({
  root: webDir,
  configFile: false,
  logLevel: "silent",
  appType: "custom",
  server: { middlewareMode: true, hmr: false, ws: false },
});
const { mergeThreeWay, MERGE_TIME_LIMIT_MS } = await server.ssrLoadModule("/src/merge/index.ts");
await server.close();

/** A seeded generator: every run merges the same texts. */
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 4294967296;
  };
}

const WORDS = "the of and to in is that for it as with was on be by this are or at from".split(" ");
const next = random(7);
const paragraph = () => Array.from({ length: 6 + Math.floor(next() * 10) }, () => WORDS[Math.floor(next() * WORDS.length)]).join(" ");

const baseLines = [];
let size = 0;
for (let i = 0; size < 1_000_000; i++) {
  const line = i % 7 === 0 ? `## Section ${i}` : i % 7 === 6 ? "" : `${paragraph()} (${i})`;
  baseLines.push(line);
  size += line.length + 1;
}

/** 100 edits at scattered lines: a change inside the line, a new line, or a deleted line. */
function edited(lines, seed, tag) {
  const pick = random(seed);
  const out = [...lines];
  const spots = new Set();
  while (spots.size < 100) spots.add(Math.floor(pick() * lines.length));
  for (const at of [...spots].sort((a, b) => b - a)) {
    const kind = Math.floor(pick() * 3);
    if (kind === 0) out[at] = `${out[at]} ${tag} edit`;
    else if (kind === 1) out.splice(at, 0, `${tag} new line ${at}`);
    else out.splice(at, 1);
  }
  return out;
}

const join_ = (lines) => lines.map((line) => `${line}\n`).join("");
const base = join_(baseLines);
const mine = join_(edited(baseLines, 11, "mine"));
const theirs = join_(edited(baseLines, 12, "theirs"));

const runs = [];
let result;
for (let run = 0; run < 5; run++) {
  const start = performance.now();
  result = mergeThreeWay(base, mine, theirs, () => performance.now());
  runs.push(performance.now() - start);
}
const best = Math.min(...runs);
const worst = Math.max(...runs);
const inTime = result.text !== mine || result.conflicts !== 1;
console.log(
  `mergeThreeWay ${(base.length / 1e6).toFixed(2)} MB, 100 edits per side: best ${best.toFixed(0)} ms, ` +
    `worst ${worst.toFixed(0)} ms, limit ${MERGE_TIME_LIMIT_MS} ms, ${result.conflicts} conflicts — ` +
    (inTime && worst < MERGE_TIME_LIMIT_MS ? "inside the limit" : "OVER THE LIMIT"),
);
process.exitCode = inTime && worst < MERGE_TIME_LIMIT_MS ? 0 : 1;
