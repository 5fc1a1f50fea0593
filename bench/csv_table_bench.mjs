// The CSV table's speed against d3-dsv's row parser: parsing a 50,000-row file within the
// 350,000-character limit of table mode and planning a write into its last row, next to
// d3-dsv parsing the same text into rows. Run by `make bench`; the target is at most 2×.
//
// The page's module is TypeScript, so Vite (the page's own build tool) bundles it first; both
// packages come from the page's node_modules.
import { createRequire } from "node:module";
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";

const WEB = resolve(import.meta.dirname, "../web");
const fromWeb = createRequire(resolve(WEB, "package.json"));
const load = (name) => import(pathToFileURL(fromWeb.resolve(name)).href);

/** The table mode's limit in characters. */
const TABLE_LIMIT = 350_000;
const ROWS = 50_000;
/** Runs before timing, so both parsers are compiled and warm. */
const WARM_UP = 20;
const RUNS = 60;
const TARGET_RATIO = 2;

async function loadTables() {
  const { build } = await load("vite");
  const result = await build({
    configFile: false,
    logLevel: "silent",
    root: WEB,
    build: { write: false, minify: false, lib: { entry: resolve(WEB, "src/tables/csv_dialect.ts"), formats: ["es"] } },
  });
  const code = (Array.isArray(result) ? result[0] : result).output[0].code;
  return import(`data:text/javascript;base64,${Buffer.from(code).toString("base64")}`);
}

/** Short records with a quoted cell in every tenth, as many as fit the limit. */
function csvText() {
  const letters = "abcdefghijklmnopqrstuvwxyz";
  let text = "n,word,k\n";
  for (let i = 1; i < ROWS; i++) {
    const letter = letters[i % letters.length];
    text += i % 10 === 0 ? `"${letter},${i % 10}",${i % 7}\n` : `${i % 10},${letter},${i % 7}\n`;
  }
  if (text.length > TABLE_LIMIT) throw new Error(`the text has ${text.length} characters, over ${TABLE_LIMIT}`);
  return text;
}

/** The median times of two runs, taken in turns so that both see the same load on the machine. */
function medians(first, second) {
  for (let i = 0; i < WARM_UP; i++) {
    first();
    second();
  }
  const times = [[], []];
  for (let i = 0; i < RUNS; i++) {
    [first, second].forEach((run, index) => {
      const start = performance.now();
      run();
      times[index].push(performance.now() - start);
    });
  }
  return times.map((list) => list.sort((a, b) => a - b)[Math.floor(list.length / 2)]);
}

const [{ CsvDialect }, { csvParseRows }] = await Promise.all([loadTables(), load("d3-dsv")]);
const text = csvText();
const dialect = CsvDialect(",");

let rows = 0;
let theirRows = 0;
const [ours, theirs] = medians(
  () => {
    const table = dialect.parse(text);
    const cell = table.rows.at(-1).cells[1];
    const plan = dialect.planCellWrite(text, cell.from, cell.to, dialect.escape("changed", cell.raw));
    if (plan.change === null) throw new Error("the write planned no change");
    rows = table.rows.length;
  },
  () => {
    theirRows = csvParseRows(text).length;
  },
);
if (rows !== ROWS || theirRows !== ROWS) throw new Error(`rows: ours ${rows}, d3-dsv ${theirRows}, expected ${ROWS}`);

const ratio = ours / theirs;
console.log(`csv table: ${ROWS} rows, ${text.length} characters, median of ${RUNS} runs`);
console.log(`  parse and plan a write into the last row  ${ours.toFixed(2)} ms`);
console.log(`  d3-dsv csvParseRows                       ${theirs.toFixed(2)} ms`);
const verdict = ratio <= TARGET_RATIO ? "met" : "missed";
console.log(`  ratio ${ratio.toFixed(2)} (target at most ${TARGET_RATIO}): ${verdict}`);
process.exitCode = ratio <= TARGET_RATIO ? 0 : 1;
