// Line statistics and line diffs of two versions of a text, for the notes that say what changed.
import DiffMatchPatch from "diff-match-patch";
import { DELETE, INSERT, lineRuns as diffLines } from "./refined_diff";

export interface LineStatistics {
  readonly added: number;
  readonly removed: number;
}

/** One line of a line diff, or a gap where unchanged lines were left out. */
export type LineDiffEntry =
  | { readonly kind: "+" | "-" | " "; readonly text: string }
  | { readonly kind: "gap" };

/** Unchanged lines shown around a changed line. */
export const LINE_DIFF_CONTEXT = 3;

/** The text with every line ending in "\n", so that a missing last line end changes no line. */
function terminated(text: string): string {
  return text === "" || text.endsWith("\n") ? text : `${text}\n`;
}

/** The line diff as runs of lines (without their line ends), on the library's own time-out. */
function lineRuns(before: string, after: string): { op: number; lines: string[] }[] {
  const runs = diffLines(new DiffMatchPatch(), terminated(before), terminated(after), () => {});
  return runs.map((run) => ({ op: run.op, lines: run.lines.map((line) => line.slice(0, -1)) }));
}

export function lineStatistics(before: string, after: string): LineStatistics {
  let added = 0;
  let removed = 0;
  for (const run of lineRuns(before, after)) {
    if (run.op === INSERT) added += run.lines.length;
    else if (run.op === DELETE) removed += run.lines.length;
  }
  return { added, removed };
}

export function lineDiff(before: string, after: string, context: number = LINE_DIFF_CONTEXT): LineDiffEntry[] {
  const entries: { kind: "+" | "-" | " "; text: string }[] = [];
  for (const run of lineRuns(before, after)) {
    const kind = run.op === INSERT ? "+" : run.op === DELETE ? "-" : " ";
    for (const text of run.lines) entries.push({ kind, text });
  }
  const shown = new Array<boolean>(entries.length).fill(false);
  entries.forEach((entry, i) => {
    if (entry.kind === " ") return;
    for (let k = Math.max(0, i - context); k <= Math.min(entries.length - 1, i + context); k++) shown[k] = true;
  });
  const out: LineDiffEntry[] = [];
  entries.forEach((entry, i) => {
    if (shown[i]) out.push(entry);
    else if (out.at(-1)?.kind !== "gap") out.push({ kind: "gap" });
  });
  if (out.at(-1)?.kind === "gap") out.pop();
  return out;
}
