// How long the page's Markdown parse takes on the generated 5 MB document: the editor's
// configuration (the dialect over CommonMark and the GitHub set, in CodeMirror's Markdown support
// with its HTML and code-block nesting) against Lezer's Markdown parser with the GitHub set alone.
// Two more rows tell the dialect's share from the support's: the dialect's standalone parser, and
// the same support with the GitHub set alone.
import { gfmExtensions, gfmParser, standaloneParser } from "../web/src/markdown/dialect";
import { markdownLanguageSupport } from "../web/src/markdown/editor_language";
import { benchDocument } from "./markdown_document";

/** The editor's parse may take this much longer than the GitHub set's alone. */
const GOAL_RATIO = 1.3;
const WARM_UP_RUNS = 3;
const MEASURED_RUNS = 9;

/** What the benchmark needs of a parser (the bench folder sees no npm package of its own). */
interface Parser {
  parse(text: string): unknown;
}

function timeOnce(parser: Parser, text: string): number {
  const start = performance.now();
  parser.parse(text);
  return performance.now() - start;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const fastest = (values: number[]) => Math.min(...values);

export function main(): boolean {
  const text = benchDocument();
  const parsers: [string, Parser][] = [
    ["GitHub set alone", gfmParser],
    ["standalone dialect", standaloneParser],
    ["support, GitHub set alone", markdownLanguageSupport(gfmExtensions).language.parser],
    ["editor configuration", markdownLanguageSupport().language.parser],
  ];
  for (let i = 0; i < WARM_UP_RUNS; i++) for (const [, parser] of parsers) timeOnce(parser, text);
  const times = new Map<string, number[]>(parsers.map(([name]) => [name, []]));
  // Interleaved, so that a slow moment of the machine falls on all of them alike.
  for (let i = 0; i < MEASURED_RUNS; i++) for (const [name, parser] of parsers) times.get(name)!.push(timeOnce(parser, text));
  // The fastest run is the one least disturbed by other work on the machine.
  const base = fastest(times.get("GitHub set alone")!);
  console.log(`Markdown parse of ${(text.length / (1024 * 1024)).toFixed(1)} MB, fastest and median of ${MEASURED_RUNS} runs:`);
  for (const [name] of parsers) {
    const ms = fastest(times.get(name)!);
    const line = `${ms.toFixed(1).padStart(8)} ms ${median(times.get(name)!).toFixed(1).padStart(8)} ms`;
    console.log(`  ${name.padEnd(26)} ${line}  ${(ms / base).toFixed(2)}×`);
  }
  const editor = fastest(times.get("editor configuration")!);
  const ratio = editor / base;
  const ok = ratio <= GOAL_RATIO;
  console.log(`  editor configuration / GitHub set alone = ${ratio.toFixed(2)} (goal ≤ ${GOAL_RATIO}): ${ok ? "met" : "MISSED"}`);
  // The GitHub set alone parses no HTML: the support's nested parse of every HTML tag, block and
  // comment (its HTML highlighting) is work the editor does on top. Against the same support with
  // the GitHub set alone, both sides do the same work but the dialect's.
  const same = editor / fastest(times.get("support, GitHub set alone")!);
  console.log(`  editor configuration / support with the GitHub set alone = ${same.toFixed(2)}: the dialect's own share`);
  return ok;
}
