import { describe, expect, it } from "vitest";
import { minimalChanges, type TextChange } from "./minimal_changes";

/** Applies changes given in the old text's coordinates, as the editor does. */
function apply(text: string, changes: readonly TextChange[]): string {
  let out = "";
  let at = 0;
  for (const change of changes) {
    expect(change.from).toBeGreaterThanOrEqual(at);
    out += text.slice(at, change.from) + change.insert;
    at = change.to;
  }
  return out + text.slice(at);
}

const isHigh = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLow = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/** Whether any change begins or ends between the halves of a pair, in the old or the new text. */
function splitsAPair(oldText: string, newText: string, changes: readonly TextChange[]): boolean {
  const cuts = (text: string, at: number) => at > 0 && isHigh(text.charCodeAt(at - 1)) && isLow(text.charCodeAt(at));
  let shift = 0;
  for (const change of changes) {
    const newFrom = change.from + shift;
    const newTo = newFrom + change.insert.length;
    if (cuts(oldText, change.from) || cuts(oldText, change.to) || cuts(newText, newFrom) || cuts(newText, newTo)) return true;
    shift += change.insert.length - (change.to - change.from);
  }
  return false;
}

function random(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 4294967296;
  };
}

describe("minimalChanges", () => {
  it("gives nothing for equal texts and one change for a small difference", () => {
    expect(minimalChanges("same", "same")).toEqual([]);
    expect(minimalChanges("hello world", "hello there world")).toEqual([{ from: 6, to: 6, insert: "there " }]);
    expect(minimalChanges("abc", "")).toEqual([{ from: 0, to: 3, insert: "" }]);
  });

  it("changes one word of two 10,000-character texts with one small change", () => {
    const words = Array.from({ length: 2_000 }, (_, i) => `w${i % 97}`).join(" ");
    const oldText = words.slice(0, 10_000);
    const at = oldText.indexOf(" ", 5_000) + 1;
    const end = oldText.indexOf(" ", at);
    const newText = `${oldText.slice(0, at)}changed${oldText.slice(end)}`;
    const changes = minimalChanges(oldText, newText);
    expect(changes).toHaveLength(1);
    expect(changes[0]!.to - changes[0]!.from).toBeLessThanOrEqual(end - at);
    expect(apply(oldText, changes)).toBe(newText);
  });

  it("keeps separate changes of a long text apart", () => {
    const oldText = `${"a".repeat(100)}\nmiddle line one\n${"b".repeat(100)}\nmiddle line two\n${"c".repeat(100)}`;
    const newText = oldText.replace("line one", "row one").replace("line two", "row two");
    const changes = minimalChanges(oldText, newText);
    expect(changes.length).toBe(2);
    expect(apply(oldText, changes)).toBe(newText);
  });

  it.each([
    ["an emoji changed into another", "a 😀 b", "a 😃 b"],
    ["a letter typed after an emoji", "x😀", "x😀y"],
    ["an emoji typed before another", "😀", "😃😀"],
    ["an emoji in a long text", `${"a".repeat(40)}😀${"b".repeat(40)}`, `${"a".repeat(40)}😃${"b".repeat(40)}`],
  ])("never cuts an emoji in half: %s", (_name, oldText, newText) => {
    const changes = minimalChanges(oldText, newText);
    expect(apply(oldText, changes)).toBe(newText);
    expect(splitsAPair(oldText, newText, changes)).toBe(false);
  });

  it("random texts: the changes give the new text and keep every pair whole", () => {
    const pieces = ["a", "b", " ", "\n", "😀", "😃", "🙂", "é", "xyz", "long words here"];
    for (let seed = 1; seed <= 2_000; seed++) {
      const next = random(seed);
      const text = (count: number) => Array.from({ length: count }, () => pieces[Math.floor(next() * pieces.length)]).join("");
      const oldText = text(Math.floor(next() * 60));
      let newText = oldText;
      for (let edits = Math.floor(next() * 4); edits >= 0; edits--) {
        const points = [...newText];
        const at = Math.floor(next() * (points.length + 1));
        const to = Math.min(points.length, at + Math.floor(next() * 5));
        newText = [...points.slice(0, at), text(Math.floor(next() * 5)), ...points.slice(to)].join("");
      }
      const changes = minimalChanges(oldText, newText);
      expect(apply(oldText, changes), `seed ${seed}`).toBe(newText);
      expect(splitsAPair(oldText, newText, changes), `seed ${seed}`).toBe(false);
    }
  });
});
