import { describe, expect, it } from "vitest";
import { mergeThreeWay } from "./merge_three_way";

/** Time allowed for a thousand random merges on a shared machine; no speed is tested here. */
const RANDOM_TRIPLES_TIMEOUT_MS = 30_000;

/** A clock that never moves: no merge here runs out of time unless a test says so. */
const still = () => 0;

const lines = (...items: string[]) => items.map((line) => `${line}\n`).join("");

/** A small seeded generator, so that a failing random case can be run again. */
function random(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const WORDS = ["alpha", "beta", "gamma", "delta", "river", "stone", "cloud", "ember", "frost", "grove", "ü", "😀"];

function words(next: () => number, count: number): string {
  return Array.from({ length: count }, () => WORDS[Math.floor(next() * WORDS.length)]).join(" ");
}

/** One side's edit of a base given as lines: lines from..to replaced by `insert`. */
interface LineEdit {
  readonly from: number;
  readonly to: number;
  readonly insert: string[];
}

function applyEdit(base: string[], edit: LineEdit): string[] {
  return [...base.slice(0, edit.from), ...edit.insert, ...base.slice(edit.to)];
}

/**
 * A random edit of lines from..to with lines no other text holds: a replacement by new lines,
 * a deletion, an insertion (from = to), or a change inside one line.
 */
function randomEdit(next: () => number, base: string[], from: number, to: number, tag: string): LineEdit {
  const kind = Math.floor(next() * 4);
  if (kind === 3 && to > from) {
    const line = base[from]!;
    const cut = Math.floor(next() * (line.length + 1));
    return { from, to: from + 1, insert: [`${line.slice(0, cut)} ${tag}${line.slice(cut)}`] };
  }
  const count = kind === 1 && to > from ? 0 : 1 + Math.floor(next() * 3);
  return { from, to, insert: Array.from({ length: count }, (_, i) => `${tag}.${i} ${words(next, 3)}`) };
}

function distinctBase(next: () => number, count: number): string[] {
  return Array.from({ length: count }, (_, i) => `L${i} ${words(next, 1 + Math.floor(next() * 5))}`);
}

describe("mergeThreeWay", () => {
  it.each([
    {
      name: "changes of line 1 and line 3 are both kept",
      base: lines("one", "two", "three"),
      mine: lines("one!", "two", "three"),
      theirs: lines("one", "two", "three?"),
      text: lines("one!", "two", "three?"),
      conflicts: 0,
    },
    {
      name: "the same word changed differently keeps mine",
      base: lines("the quick brown fox", "jumps"),
      mine: lines("the slow brown fox", "jumps"),
      theirs: lines("the lazy brown fox", "jumps"),
      text: lines("the slow brown fox", "jumps"),
      conflicts: 1,
    },
    {
      name: "the same line inserted at the same place is kept once",
      base: lines("a", "b", "c", "d"),
      mine: lines("a", "new", "b", "c", "d", "mine's end"),
      theirs: lines("theirs' start", "a", "new", "b", "c", "d"),
      text: lines("theirs' start", "a", "new", "b", "c", "d", "mine's end"),
      conflicts: 0,
    },
    {
      name: "a letter appended by mine and the same letter and one more by theirs gives theirs",
      base: lines("abc", "xyz"),
      mine: lines("abcd", "xyz"),
      theirs: lines("abcde", "xyz"),
      text: lines("abcde", "xyz"),
      conflicts: 0,
    },
    {
      name: "conflicts in two separate paragraphs count two",
      base: lines("first paragraph", "", "middle", "", "second paragraph"),
      mine: lines("first chapter", "", "middle", "", "second chapter"),
      theirs: lines("first section", "", "middle", "", "second section"),
      text: lines("first chapter", "", "middle", "", "second chapter"),
      conflicts: 2,
    },
    {
      name: "two overlapping conflict ranges count one",
      // Mine rewrites two lines as one; theirs edits each of them: both of theirs' edits fall
      // inside mine's one change.
      base: lines("top", "red apples", "green pears", "bottom"),
      mine: lines("top", "fruit of all kinds", "bottom"),
      theirs: lines("top", "red cherries", "green plums", "bottom"),
      text: lines("top", "fruit of all kinds", "bottom"),
      conflicts: 1,
    },
    {
      name: "an edit of theirs that repeats the line next to it is a conflict",
      base: lines("a", "b", "c", "d", "e"),
      mine: lines("a", "b", "c", "d", "e", "f"),
      theirs: lines("a", "b", "b", "c", "d", "e"),
      text: lines("a", "b", "c", "d", "e", "f"),
      conflicts: 1,
    },
    {
      name: "edits of neighbouring lines merge by characters",
      base: lines("one two three", "four five six"),
      mine: lines("one 2 three", "four five six"),
      theirs: lines("one two three", "four five 6"),
      text: lines("one 2 three", "four five 6"),
      conflicts: 0,
    },
    {
      name: "a line deleted by mine and edited elsewhere by theirs",
      base: lines("keep", "drop me", "keep too", "change me"),
      mine: lines("keep", "keep too", "change me"),
      theirs: lines("keep", "drop me", "keep too", "changed"),
      text: lines("keep", "keep too", "changed"),
      conflicts: 0,
    },
    {
      name: "a text without a final line end",
      base: "a\nb\nc",
      mine: "A\nb\nc",
      theirs: "a\nb\nC",
      text: "A\nb\nC",
      conflicts: 0,
    },
  ])("$name", ({ base, mine, theirs, text, conflicts }) => {
    expect(mergeThreeWay(base, mine, theirs, still)).toEqual({ text, conflicts });
  });

  it("takes theirs when mine is the base, and mine when theirs is the base or mine", () => {
    expect(mergeThreeWay("a", "a", "b", still)).toEqual({ text: "b", conflicts: 0 });
    expect(mergeThreeWay("a", "b", "a", still)).toEqual({ text: "b", conflicts: 0 });
    expect(mergeThreeWay("a", "b", "b", still)).toEqual({ text: "b", conflicts: 0 });
  });

  it("gives mine with one conflict once the clock passes the limit", () => {
    const base = lines("one", "two", "three", "four");
    const mine = lines("one!", "two", "three", "four");
    const theirs = lines("one", "two", "three", "four?");
    let now = 0;
    // Each look at the clock is 400 ms later: the limit has passed by the third look.
    const slow = () => (now += 400);
    expect(mergeThreeWay(base, mine, theirs, slow)).toEqual({ text: mine, conflicts: 1 });
    let late = 0;
    expect(mergeThreeWay(base, mine, theirs, () => (late += 1), 750)).toEqual({
      text: lines("one!", "two", "three", "four?"),
      conflicts: 0,
    });
  });

  it("merges edits at both ends of a text of more than 40,000 distinct lines", () => {
    const base = Array.from({ length: 45_000 }, (_, i) => `line ${i}`);
    const mine = [...base];
    mine[10] = "mine's line";
    mine[41_000] = "mine's late line";
    const theirs = [...base];
    theirs[20_000] = "theirs' line";
    theirs[44_000] = "theirs' late line";
    const expected = [...mine];
    expected[20_000] = "theirs' line";
    expected[44_000] = "theirs' late line";
    expect(mergeThreeWay(lines(...base), lines(...mine), lines(...theirs), still)).toEqual({
      text: lines(...expected),
      conflicts: 0,
    });
  });

  it("random triples: one side unchanged gives the other side", () => {
    for (let seed = 1; seed <= 200; seed++) {
      const next = random(seed);
      const base = distinctBase(next, 1 + Math.floor(next() * 20));
      const from = Math.floor(next() * (base.length + 1));
      const to = Math.min(base.length, from + Math.floor(next() * 3));
      const edited = lines(...applyEdit(base, randomEdit(next, base, from, to, "x")));
      expect(mergeThreeWay(lines(...base), lines(...base), edited, still), `seed ${seed}`).toEqual({
        text: edited,
        conflicts: 0,
      });
      expect(mergeThreeWay(lines(...base), edited, lines(...base), still), `seed ${seed}`).toEqual({
        text: edited,
        conflicts: 0,
      });
    }
  });

  it("random triples: edits with an unchanged line between them are both kept", () => {
    for (let seed = 1; seed <= 1_000; seed++) {
      const next = random(seed);
      const base = distinctBase(next, 3 + Math.floor(next() * 30));
      // Up to five edits, each at least one unchanged line after the one before, each made by
      // mine or by theirs.
      const edits: { edit: LineEdit; byMine: boolean }[] = [];
      let at = Math.floor(next() * 3);
      while (at <= base.length && edits.length < 5) {
        const to = Math.min(base.length, at + Math.floor(next() * 3));
        edits.push({ edit: randomEdit(next, base, at, to, `e${edits.length}`), byMine: next() < 0.5 });
        at = to + 1 + Math.floor(next() * 4);
      }
      if (edits.length > 1 && edits.every((e) => e.byMine === edits[0]!.byMine)) edits[0]!.byMine = !edits[0]!.byMine;
      const apply = (chosen: LineEdit[]) => lines(...chosen.reduceRight(applyEdit, base));
      const mine = apply(edits.filter((e) => e.byMine).map((e) => e.edit));
      const theirs = apply(edits.filter((e) => !e.byMine).map((e) => e.edit));
      const both = apply(edits.map((e) => e.edit));
      expect(mergeThreeWay(lines(...base), mine, theirs, still), `seed ${seed}`).toEqual({ text: both, conflicts: 0 });
    }
  }, RANDOM_TRIPLES_TIMEOUT_MS);

  it("random triples: never throws, on any texts", () => {
    const pieces = ["", "\n", "\r\n", " ", "a", "b", "ab", "😀", "é", "\t", "x\ny", "a\n", "b\n"];
    for (let seed = 1; seed <= 1_000; seed++) {
      const next = random(seed);
      const text = () => Array.from({ length: Math.floor(next() * 12) }, () => pieces[Math.floor(next() * pieces.length)]).join("");
      const base = text();
      const edit = (source: string) => {
        const at = Math.floor(next() * (source.length + 1));
        const to = Math.min(source.length, at + Math.floor(next() * 4));
        return source.slice(0, at) + text() + source.slice(to);
      };
      const mine = edit(base);
      const theirs = edit(next() < 0.3 ? mine : base);
      const result = mergeThreeWay(base, mine, theirs, still);
      expect(typeof result.text, `seed ${seed}`).toBe("string");
      expect(result.conflicts, `seed ${seed}`).toBeGreaterThanOrEqual(0);
    }
  });
});
