// The three-way merge of the user's text (mine) and a text from outside (theirs) against the text
// both came from (base). Edits at different places are both kept; where both sides edited the
// same place the user's text stays and the place is counted as a conflict.
import { Deadline, MergeTimeout, type Clock } from "./deadline";
import { DELETE, DiffRunner, EQUAL, INSERT, type Diff } from "./refined_diff";

/** How long a merge may take before it gives up and keeps the user's text. */
export const MERGE_TIME_LIMIT_MS = 750;

/** Conflicting hunks up to this many characters (both sides) are merged again by characters. */
const CHARACTER_REMERGE_LIMIT = 4_000;

export interface MergeResult {
  readonly text: string;
  /** The number of places where both sides edited the same text and the user's text was kept. */
  readonly conflicts: number;
}

/** A range of the base text: from, to. */
type Range = readonly [number, number];

/** A stretch that stands at `base` in the base text and at `side` in the other text. */
interface Segment {
  readonly base: number;
  readonly side: number;
  readonly len: number;
}

/** Maps positions of one side (mine or theirs) back to the base text. */
class SideMap {
  private readonly segments: Segment[] = [];

  constructor(
    diff: readonly Diff[],
    private readonly baseLength: number,
  ) {
    let base = 0;
    let side = 0;
    for (const [op, text] of diff) {
      if (op === EQUAL) {
        if (text !== "") this.segments.push({ base, side, len: text.length });
        base += text.length;
        side += text.length;
      } else if (op === DELETE) base += text.length;
      else side += text.length;
    }
  }

  /** The index of the last segment that starts at or before `pos`, or -1. */
  private lastFrom(pos: number): number {
    let lo = 0;
    let hi = this.segments.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.segments[mid]!.side <= pos) lo = mid + 1;
      else hi = mid;
    }
    return lo - 1;
  }

  /** The end (in base) of the last segment that ends at or before `pos`, else 0. */
  private endBefore(pos: number): number {
    let i = this.lastFrom(pos);
    if (i >= 0 && this.segments[i]!.side + this.segments[i]!.len > pos) i--;
    return i >= 0 ? this.segments[i]!.base + this.segments[i]!.len : 0;
  }

  /** The start (in base) of the first segment that starts at or after `pos`, else the base length. */
  private startAfter(pos: number): number {
    const next = this.segments[this.lastFrom(pos - 1) + 1];
    return next ? next.base : this.baseLength;
  }

  /**
   * The base range that the side's text from `from` to `to` stands for. Text inside an equal
   * segment maps exactly; inserted text widens to the equal segments around it, and so does an
   * empty range between segments, so that text the side deleted there is covered.
   */
  range(from: number, to: number): Range {
    if (from === to) {
      const i = this.lastFrom(from - 1);
      const seg = this.segments[i];
      if (seg && from < seg.side + seg.len) return [seg.base + from - seg.side, seg.base + from - seg.side];
      return [this.endBefore(from), this.startAfter(from)];
    }
    const first = this.segments[this.lastFrom(from)];
    const start =
      first && from < first.side + first.len ? first.base + from - first.side : this.endBefore(from);
    const last = this.segments[this.lastFrom(to - 1)];
    const end = last && to - 1 < last.side + last.len ? last.base + to - last.side : this.startAfter(to);
    return start <= end ? [start, end] : [end, start];
  }
}

/** Text only in mine (`mine`, at `m`) and text only in theirs (`theirs`, at `t`) between equal runs. */
interface Hunk {
  readonly mine: string;
  readonly m: number;
  readonly theirs: string;
  readonly t: number;
}

interface Settled {
  readonly text: string;
  readonly conflict: Range | null;
  readonly sameSpot: boolean;
}

/** Whether every character of `short` appears in `long`, in order. */
function isSubsequence(short: string, long: string): boolean {
  if (short.length > long.length) return false;
  let k = 0;
  for (let i = 0; i < long.length && k < short.length; i++) {
    if (long.charCodeAt(i) === short.charCodeAt(k)) k++;
  }
  return k === short.length;
}

/** The non-blank lines of a text. */
function nonBlankLines(text: string): string[] {
  return text.split("\n").filter((line) => line.trim() !== "");
}

/** The number of groups of overlapping ranges. */
function countGroups(ranges: Range[]): number {
  const sorted = [...ranges].sort((a, b) => a[0] - b[0]);
  let groups = 0;
  let end = -Infinity;
  for (const [from, to] of sorted) {
    if (from > end) groups++;
    end = Math.max(end, to);
  }
  return groups;
}

class Merge {
  private readonly mineMap: SideMap;
  private readonly theirsMap: SideMap;
  private readonly out: string[] = [];
  private readonly conflicts: Range[] = [];

  constructor(
    private readonly base: string,
    private readonly mine: string,
    private readonly theirs: string,
    private readonly diffs: DiffRunner,
  ) {
    this.mineMap = new SideMap(diffs.refined(base, mine), base.length);
    this.theirsMap = new SideMap(diffs.refined(base, theirs), base.length);
  }

  run(): MergeResult {
    let pm = 0;
    let pt = 0;
    let hunk: Hunk = { mine: "", m: 0, theirs: "", t: 0 };
    let held: (Settled & Hunk) | null = null;
    for (const [op, text] of this.diffs.refined(this.mine, this.theirs)) {
      if (op === DELETE) {
        hunk = { ...hunk, mine: hunk.mine + text };
        pm += text.length;
      } else if (op === INSERT) {
        hunk = { ...hunk, theirs: hunk.theirs + text };
        pt += text.length;
      } else {
        held = this.settlePending(hunk, held, text === "");
        if (text !== "") {
          if (held) this.emit(held);
          held = null;
          const inMine = this.mineMap.range(pm, pm + text.length);
          const inTheirs = this.theirsMap.range(pt, pt + text.length);
          // The same text taken from different places of the base: a move on one side.
          if (inMine[0] !== inTheirs[0] || inMine[1] !== inTheirs[1]) {
            this.conflicts.push([Math.min(inMine[0], inTheirs[0]), Math.max(inMine[1], inTheirs[1])]);
          }
          this.out.push(text);
          pm += text.length;
          pt += text.length;
        }
        hunk = { mine: "", m: pm, theirs: "", t: pt };
      }
    }
    held = this.settlePending(hunk, held, false);
    if (held) this.emit(held);
    return { text: this.out.join(""), conflicts: countGroups(this.conflicts) };
  }

  private emit(settled: Settled): void {
    this.out.push(settled.text);
    if (settled.conflict) this.conflicts.push(settled.conflict);
  }

  /**
   * Settles the hunk before an equal run. A hunk that conflicts right before an empty marker is
   * held (returned) and tried once more together with the next hunk: a change the diff split into
   * two hunks may merge as one.
   */
  private settlePending(hunk: Hunk, held: (Settled & Hunk) | null, atMarker: boolean): (Settled & Hunk) | null {
    if (hunk.mine === "" && hunk.theirs === "") return held;
    if (held) {
      const joined = this.settle({ ...held, mine: held.mine + hunk.mine, theirs: held.theirs + hunk.theirs });
      if (!joined.conflict) {
        this.out.push(joined.text);
        return null;
      }
      this.emit(held);
    }
    const settled = this.settle(hunk);
    if (settled.conflict && atMarker) return { ...hunk, ...settled };
    this.emit(settled);
    return null;
  }

  private settle(hunk: Hunk): Settled {
    const settled = this.settleByRules(hunk);
    if (settled.conflict && settled.sameSpot && hunk.mine.length + hunk.theirs.length <= CHARACTER_REMERGE_LIMIT) {
      const text = this.settleByCharacters(hunk);
      if (text !== null) return { text, conflict: null, sameSpot: true };
    }
    return settled;
  }

  private settleByRules(hunk: Hunk): Settled {
    const { mine, theirs } = hunk;
    const inMine = this.mineMap.range(hunk.m, hunk.m + mine.length);
    const inTheirs = this.theirsMap.range(hunk.t, hunk.t + theirs.length);
    const range: Range = [Math.min(inMine[0], inTheirs[0]), Math.max(inMine[1], inTheirs[1])];
    const sameSpot = Math.max(inMine[0], inTheirs[0]) <= Math.min(inMine[1], inTheirs[1]);
    const conflict: Settled = { text: mine, conflict: range, sameSpot };
    const mineSame = this.base.slice(inMine[0], inMine[1]) === mine;
    const theirsSame = this.base.slice(inTheirs[0], inTheirs[1]) === theirs;
    if (mineSame && theirsSame) return { text: mine, conflict: null, sameSpot };
    if (mineSame || theirsSame) {
      const changed = mineSame ? theirs : mine;
      if (this.touchesContext(range, changed)) return conflict;
      return { text: changed, conflict: null, sameSpot };
    }
    const baseText = this.base.slice(range[0], range[1]);
    const [small, large] = mine.length <= theirs.length ? [mine, theirs] : [theirs, mine];
    if (isSubsequence(baseText, small) && isSubsequence(small, large)) return { text: large, conflict: null, sameSpot };
    return conflict;
  }

  /**
   * Whether a one-sided edit repeats a line next to it: then where it belongs is not certain
   * (the same line above and below), and the user's text is kept.
   */
  private touchesContext(range: Range, changed: string): boolean {
    const context = this.contextLines(range).filter((line) => line.trim() !== "");
    if (context.length === 0) return false;
    const lines = [...nonBlankLines(this.base.slice(range[0], range[1])), ...nonBlankLines(changed)];
    return lines.some((line) => context.includes(line));
  }

  /** The base lines just before and just after the lines that a range touches. */
  private contextLines([from, to]: Range): string[] {
    const base = this.base;
    const lineStart = (pos: number) => (pos <= 0 ? 0 : base.lastIndexOf("\n", pos - 1) + 1);
    const lineEnd = (pos: number) => {
      const at = base.indexOf("\n", pos);
      return at === -1 ? base.length : at;
    };
    let touchedStart: number;
    let belowStart: number | null;
    if (from === to && lineStart(from) === from) {
      // An empty range between two lines touches none: the context is the line above and below.
      touchedStart = from;
      belowStart = from;
    } else {
      touchedStart = lineStart(from);
      const touchedEnd = lineEnd(to > from ? to - 1 : from);
      belowStart = touchedEnd < base.length ? touchedEnd + 1 : null;
    }
    const lines: string[] = [];
    if (touchedStart > 0) lines.push(base.slice(lineStart(touchedStart - 1), touchedStart - 1));
    if (belowStart !== null) lines.push(base.slice(belowStart, lineEnd(belowStart)));
    return lines;
  }

  /** Merges a conflicting hunk once more, character by character; null when a part still conflicts. */
  private settleByCharacters(hunk: Hunk): string | null {
    const parts: string[] = [];
    let pm = hunk.m;
    let pt = hunk.t;
    let sub: Hunk = { mine: "", m: pm, theirs: "", t: pt };
    const settleSub = (): boolean => {
      if (sub.mine === "" && sub.theirs === "") return true;
      const settled = this.settleByRules(sub);
      if (settled.conflict) return false;
      parts.push(settled.text);
      return true;
    };
    for (const [op, text] of this.diffs.cleanCharacters(hunk.mine, hunk.theirs)) {
      if (op === DELETE) {
        sub = { ...sub, mine: sub.mine + text };
        pm += text.length;
      } else if (op === INSERT) {
        sub = { ...sub, theirs: sub.theirs + text };
        pt += text.length;
      } else {
        if (!settleSub()) return null;
        const inMine = this.mineMap.range(pm, pm + text.length);
        const inTheirs = this.theirsMap.range(pt, pt + text.length);
        if (inMine[0] !== inTheirs[0] || inMine[1] !== inTheirs[1]) return null;
        parts.push(text);
        pm += text.length;
        pt += text.length;
        sub = { mine: "", m: pm, theirs: "", t: pt };
      }
    }
    return settleSub() ? parts.join("") : null;
  }
}

/**
 * Merges `mine` and `theirs`, both edited from `base`. Never fails: when the merge takes longer
 * than `timeLimitMs` on `clock`, the result is mine with one conflict.
 */
export function mergeThreeWay(
  base: string,
  mine: string,
  theirs: string,
  clock: Clock,
  timeLimitMs: number = MERGE_TIME_LIMIT_MS,
): MergeResult {
  if (mine === base) return { text: theirs, conflicts: 0 };
  if (theirs === base || theirs === mine) return { text: mine, conflicts: 0 };
  const diffs = new DiffRunner(new Deadline(clock, timeLimitMs));
  try {
    return new Merge(base, mine, theirs, diffs).run();
  } catch (error) {
    if (error instanceof MergeTimeout) return { text: mine, conflicts: 1 };
    throw error;
  }
}
