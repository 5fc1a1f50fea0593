// Diffs of two texts as the merge reads them: line by line first, then, inside a block of changed
// lines, character by character where two lines are close enough to be one line edited.
import DiffMatchPatch from "diff-match-patch";
import type { Deadline } from "./deadline";

export const DELETE = -1;
export const EQUAL = 0;
export const INSERT = 1;

/** One operation of a diff: `DELETE`, `EQUAL` or `INSERT`, and its text. */
export type Diff = [op: number, text: string];

/** An empty equal run: it ends a hunk that was resolved on its own. */
const marker = (): Diff => [EQUAL, ""];

/** Above this many deleted × inserted line pairs a block is not aligned by cost. */
const MAX_ALIGNED_PAIRS = 2_500;

/** The library hands out its own diff objects; the merge keeps plain pairs. */
function plain(diffs: readonly ArrayLike<unknown>[]): Diff[] {
  return diffs.map((d) => [d[0] as number, d[1] as string]);
}

/** A run of whole lines (each with its line end, the last maybe without) of one kind. */
export interface LineRun {
  readonly op: number;
  lines: string[];
}

/** The lines of a text, each with its "\n"; a last line without one is a line too. */
export function splitLines(text: string): string[] {
  const lines: string[] = [];
  let start = 0;
  while (start < text.length) {
    const end = text.indexOf("\n", start);
    const next = end === -1 ? text.length : end + 1;
    lines.push(text.slice(start, next));
    start = next;
  }
  return lines;
}

/**
 * Moves every lone insertion or deletion that follows an equal run as far towards the start as
 * the equal run allows, so that the same edit lands at the same place in every diff it appears in
 * (a line inserted below a run of equal lines goes above it).
 */
export function slideEdits(runs: LineRun[]): LineRun[] {
  for (let i = 1; i < runs.length; i++) {
    const edit = runs[i]!;
    const before = runs[i - 1]!;
    const after = runs[i + 1];
    if (edit.op === EQUAL || before.op !== EQUAL || (after !== undefined && after.op !== EQUAL)) continue;
    const kept = before.lines;
    const moving = edit.lines;
    const n = moving.length;
    let steps = 0;
    // After k steps the edit ends with its line n-1-k (counted round), the equal run with its
    // line kept.length-1-k.
    while (steps < kept.length && kept[kept.length - 1 - steps] === moving[(((n - 1 - steps) % n) + n) % n]) steps++;
    if (steps === 0) continue;
    const joined = [...kept, ...moving];
    const cut = kept.length - steps;
    before.lines = kept.slice(0, cut);
    edit.lines = joined.slice(cut, cut + n);
    const moved = joined.slice(cut + n);
    if (after) after.lines = [...moved, ...after.lines];
    else runs.push({ op: EQUAL, lines: moved });
  }
  return runs.filter((run) => run.op !== EQUAL || run.lines.length > 0);
}

/** Adds a run, joining it to the last one when both are of one kind. */
function pushRun(runs: LineRun[], op: number, lines: string[]): void {
  if (lines.length === 0) return;
  const last = runs.at(-1);
  if (last && last.op === op) last.lines = [...last.lines, ...lines];
  else runs.push({ op, lines });
}

/** A line that stands once in each of two texts, nearest to the middle of the first, or null. */
function middleAnchor(a: string[], b: string[]): { inA: number; inB: number } | null {
  const seen = new Map<string, { inA: number; inB: number; countA: number; countB: number }>();
  a.forEach((line, i) => {
    const entry = seen.get(line);
    if (entry) entry.countA++;
    else seen.set(line, { inA: i, inB: -1, countA: 1, countB: 0 });
  });
  b.forEach((line, i) => {
    const entry = seen.get(line);
    if (!entry) return;
    entry.countB++;
    entry.inB = i;
  });
  let best: { inA: number; inB: number } | null = null;
  const middle = a.length / 2;
  for (const entry of seen.values()) {
    if (entry.countA !== 1 || entry.countB !== 1) continue;
    if (!best || Math.abs(entry.inA - middle) < Math.abs(best.inA - middle)) best = entry;
  }
  return best;
}

/**
 * The line diff of two texts as runs of whole lines. `beforeDiff` runs before each diff of the
 * library (the merge checks its deadline there). The equal lines at both ends are cut off first,
 * and a middle with more distinct lines than the library codes is split at a line both texts
 * hold once, so that a long text still diffs line by line.
 */
export function lineRuns(dmp: DiffMatchPatch, a: string, b: string, beforeDiff: () => void): LineRun[] {
  const runs: LineRun[] = [];
  const whole = (a: string, b: string): void => {
    let prefix = dmp.diff_commonPrefix(a, b);
    if (prefix < a.length || prefix < b.length) prefix = prefix === 0 ? 0 : a.lastIndexOf("\n", prefix - 1) + 1;
    let suffix = dmp.diff_commonSuffix(a.slice(prefix), b.slice(prefix));
    const startsLine = (text: string, at: number) => at === prefix || text[at - 1] === "\n";
    if (!startsLine(a, a.length - suffix) || !startsLine(b, b.length - suffix)) {
      const lineEnd = a.indexOf("\n", a.length - suffix);
      suffix = lineEnd === -1 ? 0 : a.length - lineEnd - 1;
    }
    pushRun(runs, EQUAL, splitLines(a.slice(0, prefix)));
    middle(a.slice(prefix, a.length - suffix), b.slice(prefix, b.length - suffix));
    pushRun(runs, EQUAL, splitLines(a.slice(a.length - suffix)));
  };
  const middle = (a: string, b: string): void => {
    if (a === "" || b === "") {
      pushRun(runs, DELETE, splitLines(a));
      pushRun(runs, INSERT, splitLines(b));
      return;
    }
    beforeDiff();
    const coded = dmp.diff_linesToChars_(a, b);
    const aLines = splitLines(a);
    const bLines = splitLines(b);
    if (coded.chars1.length < aLines.length || coded.chars2.length < bLines.length) {
      // Past the library's limit the rest of a text is coded as one line.
      const anchor = middleAnchor(aLines, bLines);
      if (anchor) {
        whole(aLines.slice(0, anchor.inA).join(""), bLines.slice(0, anchor.inB).join(""));
        pushRun(runs, EQUAL, [aLines[anchor.inA]!]);
        whole(aLines.slice(anchor.inA + 1).join(""), bLines.slice(anchor.inB + 1).join(""));
        return;
      }
    }
    const lines = coded.lineArray;
    for (const diff of dmp.diff_main(coded.chars1, coded.chars2, false)) {
      const chars = diff[1];
      const decoded: string[] = [];
      for (let i = 0; i < chars.length; i++) decoded.push(lines[chars.charCodeAt(i)]!);
      pushRun(runs, diff[0], decoded);
    }
  };
  whole(a, b);
  return runs;
}

/** How a deleted line and an inserted line compare character by character. */
interface LinePair {
  /** What pairing costs: the differing characters, or both lengths when the lines are too far apart. */
  readonly cost: number;
  /** The character diff, when the lines are close enough for it to mean something. */
  readonly diff: Diff[] | null;
}

/** Runs the diff library under one merge's deadline. */
export class DiffRunner {
  private readonly dmp = new DiffMatchPatch();

  constructor(private readonly deadline: Deadline) {}

  /** The character diff of two texts. */
  characters(a: string, b: string): Diff[] {
    this.dmp.Diff_Timeout = this.deadline.check();
    return plain(this.dmp.diff_main(a, b, false));
  }

  /** The character diff of two texts, cleaned up for people. */
  cleanCharacters(a: string, b: string): Diff[] {
    return this.cleanup(this.characters(a, b));
  }

  private cleanup(diffs: Diff[]): Diff[] {
    const copy = plain(diffs);
    this.dmp.diff_cleanupSemantic(copy);
    return plain(copy);
  }

  /**
   * The refined diff of `a` and `b`: whole lines, except inside blocks of changed lines, which
   * are split into paired lines (as character diffs) and lone lines, each followed by an empty
   * equal run.
   */
  refined(a: string, b: string): Diff[] {
    const runs = lineRuns(this.dmp, a, b, () => {
      this.dmp.Diff_Timeout = this.deadline.check();
    });
    const out: Diff[] = [];
    let deleted: string[] = [];
    let inserted: string[] = [];
    for (const run of slideEdits(runs)) {
      if (run.op === DELETE) deleted = deleted.concat(run.lines);
      else if (run.op === INSERT) inserted = inserted.concat(run.lines);
      else {
        this.resolveBlock(deleted, inserted, out);
        deleted = [];
        inserted = [];
        out.push([EQUAL, run.lines.join("")]);
      }
    }
    this.resolveBlock(deleted, inserted, out);
    return out;
  }

  private resolveBlock(deleted: string[], inserted: string[], out: Diff[]): void {
    if (deleted.length === 0 && inserted.length === 0) return;
    if (inserted.length === 0) out.push([DELETE, deleted.join("")]);
    else if (deleted.length === 0) out.push([INSERT, inserted.join("")]);
    else if (deleted.length * inserted.length > MAX_ALIGNED_PAIRS) this.pairInOrder(deleted, inserted, out);
    else this.align(deleted, inserted, out);
  }

  /** A block too large to align: equal counts pair line by line, else it is replaced whole. */
  private pairInOrder(deleted: string[], inserted: string[], out: Diff[]): void {
    if (deleted.length !== inserted.length) {
      out.push([DELETE, deleted.join("")], [INSERT, inserted.join("")]);
      return;
    }
    let runDeleted = "";
    let runInserted = "";
    const endRun = () => {
      if (runDeleted === "") return;
      out.push([DELETE, runDeleted], [INSERT, runInserted], marker());
      runDeleted = runInserted = "";
    };
    for (let i = 0; i < deleted.length; i++) {
      const d = deleted[i]!;
      const s = inserted[i]!;
      if (this.similar(d, s)) {
        endRun();
        out.push(...this.cleanCharacters(d, s), marker());
      } else {
        runDeleted += d;
        runInserted += s;
      }
    }
    endRun();
  }

  /** Twice the common prefix and suffix cover at least the longer line. */
  private similar(a: string, b: string): boolean {
    const common = this.dmp.diff_commonPrefix(a, b) + this.dmp.diff_commonSuffix(a, b);
    return 2 * common >= Math.max(a.length, b.length);
  }

  private linePair(a: string, b: string): LinePair {
    const diff = this.characters(a, b);
    let equal = 0;
    let changed = 0;
    let deletes = false;
    let inserts = false;
    for (const [op, text] of diff) {
      if (op === EQUAL) equal += text.length;
      else {
        changed += text.length;
        if (op === DELETE) deletes = true;
        else inserts = true;
      }
    }
    const close = !deletes || !inserts || equal * 5 >= Math.max(a.length, b.length) * 4;
    return close ? { cost: changed, diff } : { cost: a.length + b.length, diff: null };
  }

  /** Minimum-cost alignment of the deleted and inserted lines of one block. */
  private align(deleted: string[], inserted: string[], out: Diff[]): void {
    const n = deleted.length;
    const m = inserted.length;
    const width = m + 1;
    const cost = new Float64Array((n + 1) * width);
    const pairs: LinePair[] = new Array<LinePair>(n * m);
    for (let j = 1; j <= m; j++) cost[j] = cost[j - 1]! + inserted[j - 1]!.length;
    for (let i = 1; i <= n; i++) {
      this.deadline.check();
      const d = deleted[i - 1]!;
      cost[i * width] = cost[(i - 1) * width]! + d.length;
      for (let j = 1; j <= m; j++) {
        const s = inserted[j - 1]!;
        const pair = this.linePair(d, s);
        pairs[(i - 1) * m + (j - 1)] = pair;
        cost[i * width + j] = Math.min(
          cost[(i - 1) * width + (j - 1)]! + pair.cost,
          cost[(i - 1) * width + j]! + d.length,
          cost[i * width + (j - 1)]! + s.length,
        );
      }
    }
    const steps: Diff[][] = [];
    let i = n;
    let j = m;
    while (i > 0 || j > 0) {
      const here = cost[i * width + j]!;
      const pair = i > 0 && j > 0 ? pairs[(i - 1) * m + (j - 1)]! : null;
      if (pair && here === cost[(i - 1) * width + (j - 1)]! + pair.cost) {
        // Lines too far apart pair as a replacement, as dissimilar lines of a large block do:
        // the equal characters of their diff would be chance.
        const diff = pair.diff ? this.cleanup(pair.diff) : ([[DELETE, deleted[i - 1]!], [INSERT, inserted[j - 1]!]] as Diff[]);
        steps.push([...diff, marker()]);
        i--;
        j--;
      } else if (i > 0 && here === cost[(i - 1) * width + j]! + deleted[i - 1]!.length) {
        steps.push([[DELETE, deleted[i - 1]!], marker()]);
        i--;
      } else {
        steps.push([[INSERT, inserted[j - 1]!], marker()]);
        j--;
      }
    }
    for (let k = steps.length - 1; k >= 0; k--) out.push(...steps[k]!);
  }
}
