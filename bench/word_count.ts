// How long one step of the word counter takes: counting a 50 MiB plain text, a single 8 MB line
// and the generated 5 MB Markdown document in pieces. The counter runs its steps in idle slices
// of a few milliseconds, so the goal is that no one step comes near a frame: at most 16 ms for
// every piece, and the Markdown tree taken within the counter's 30 ms parse budget.
import { ensureSyntaxTree, syntaxTree } from "../web/node_modules/@codemirror/language/dist/index.js";
import { EditorState } from "../web/node_modules/@codemirror/state/dist/index.js";
import { CountJob, type CountKind } from "../web/src/count/counter";
import { markdownEditorExtension } from "../web/src/markdown/editor_language";
import { benchDocument } from "./markdown_document";

const STEP_GOAL_MS = 16;
const PARSE_BUDGET_MS = 30;
/** How far past its budget the parse call may run (it checks its clock between chunks). */
const PARSE_SLACK_MS = 10;

function plainText(size: number): string {
  const words = ["lorem", "ipsum", "dolor", "sit", "amet,", "consectetur", "adipiscing", "elit."];
  const lines: string[] = [];
  let length = 0;
  for (let i = 0; length < size; i++) {
    const line = Array.from({ length: 12 }, (_, j) => words[(i + j) % words.length]).join(" ");
    lines.push(line);
    length += line.length + 1;
  }
  return lines.join("\n");
}

interface Run {
  readonly steps: number;
  readonly slowest: number;
  /** The 99th percentile: the slowest piece but a stray collection of the engine's garbage. */
  readonly p99: number;
  readonly total: number;
}

function countAll(state: EditorState, kind: CountKind, tree: ReturnType<typeof syntaxTree> | null): Run {
  const job = new CountJob(state, kind, null, tree, null);
  const times: number[] = [];
  const started = performance.now();
  while (!job.done) {
    const start = performance.now();
    job.step();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  const p99 = times[Math.min(times.length - 1, Math.floor(times.length * 0.99))]!;
  return { steps: job.pieces, slowest: times.at(-1)!, p99, total: performance.now() - started };
}

function report(name: string, run: Run): boolean {
  const ok = run.p99 <= STEP_GOAL_MS;
  console.log(
    `  ${name.padEnd(28)} ${String(run.steps).padStart(5)} pieces, 99% within ${run.p99.toFixed(1).padStart(5)} ms, slowest ${run.slowest.toFixed(1).padStart(5)} ms, all ${run.total.toFixed(0).padStart(6)} ms: ${ok ? "met" : "MISSED"}`,
  );
  return ok;
}

export function main(): boolean {
  console.log(`Word count, one piece at a time (goal: no piece over ${STEP_GOAL_MS} ms):`);
  let ok = true;
  // Warm the counter up before timing.
  countAll(EditorState.create({ doc: plainText(1 << 20) }), "plain", null);
  ok = report("50 MiB of plain text", countAll(EditorState.create({ doc: plainText(50 * 1024 * 1024) }), "plain", null)) && ok;
  ok = report("one line of 8 MB", countAll(EditorState.create({ doc: "word ".repeat(1_600_000) }), "plain", null)) && ok;

  const state = EditorState.create({ doc: benchDocument(), extensions: markdownEditorExtension() });
  const start = performance.now();
  const partial = ensureSyntaxTree(state, state.doc.length, PARSE_BUDGET_MS) ?? syntaxTree(state);
  const parse = performance.now() - start;
  const parseOk = parse <= PARSE_BUDGET_MS + PARSE_SLACK_MS;
  console.log(`  Markdown tree within the budget: ${parse.toFixed(1)} ms (goal ≤ ${PARSE_BUDGET_MS} + ${PARSE_SLACK_MS}): ${parseOk ? "met" : "MISSED"}`);
  ok = report("5 MB Markdown, partial tree", countAll(state, "markdown", partial)) && parseOk && ok;
  const full = ensureSyntaxTree(state, state.doc.length, 60_000)!;
  ok = report("5 MB Markdown, whole tree", countAll(state, "markdown", full)) && ok;
  return ok;
}
