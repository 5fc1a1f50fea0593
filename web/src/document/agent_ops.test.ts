import { markdown } from "@codemirror/lang-markdown";
import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { AgentOpError, occurrences, runAgentOp, type AgentOpTarget } from "./agent_ops";
import { findHeading, outline } from "./outline";

/** A document as the ops see it, recording what they asked of the view. */
function target(doc: string, options: { anchor?: number; head?: number; markdown?: boolean; dirty?: boolean } = {}) {
  let state = EditorState.create({
    doc,
    selection: EditorSelection.single(options.anchor ?? 0, options.head ?? options.anchor ?? 0),
    extensions: options.markdown === false ? [] : [markdown()],
  });
  const calls: unknown[] = [];
  const view: AgentOpTarget & { calls: unknown[]; text: string } = {
    get state() {
      return state;
    },
    dirty: options.dirty ?? false,
    markdown: options.markdown ?? true,
    calls,
    get text() {
      return state.doc.toString();
    },
    applyAgentChanges(changes) {
      calls.push(["changes", changes.length]);
      state = state.update({ changes: [...changes] }).state;
    },
    select(anchor, head) {
      calls.push(["select", anchor, head]);
      state = state.update({ selection: EditorSelection.single(anchor, head) }).state;
    },
    scrollToLine(line) {
      calls.push(["scroll", line]);
    },
    flush() {
      calls.push(["flush"]);
    },
  };
  return view;
}

function errorOf(run: () => unknown): string {
  try {
    run();
  } catch (error) {
    expect(error).toBeInstanceOf(AgentOpError);
    return (error as Error).message;
  }
  throw new Error("no error");
}

describe("runAgentOp", () => {
  it("reads the text, the selection as lines and columns, and the dirty flag", () => {
    const doc = target("ab\n\u{1F600}x", { anchor: 1, head: 5, dirty: true });
    expect(runAgentOp(doc, "read", {})).toEqual({
      text: "ab\n\u{1F600}x",
      selection: { anchor: { line: 1, column: 2 }, head: { line: 2, column: 3 } },
      dirty: true,
    });
    expect(runAgentOp(doc, "getSelection", {})).toEqual({
      anchor: { line: 1, column: 2 },
      head: { line: 2, column: 3 },
      text: "b\n\u{1F600}",
    });
    expect(runAgentOp(target("abc", { anchor: 2 }), "getSelection", {})).toMatchObject({ text: "" });
  });

  it("replaces one occurrence, or all of them in one change when asked", () => {
    const doc = target("banana");
    expect(errorOf(() => runAgentOp(doc, "replace", { oldText: "a", newText: "o" }))).toBe(
      "oldText was found 3 times. Set replaceAll to true, or add more context to oldText.",
    );
    expect(errorOf(() => runAgentOp(doc, "replace", { oldText: "a", newText: "o", replaceAll: "yes" }))).toMatch(
      /found 3 times/,
    );
    expect(doc.calls).toEqual([]);
    expect(runAgentOp(doc, "replace", { oldText: "a", newText: "o", replaceAll: true })).toEqual({ replacements: 3 });
    expect(doc.text).toBe("bonono");
    expect(doc.calls).toEqual([["changes", 3]]);

    const removed = target("one two one");
    expect(runAgentOp(removed, "replace", { oldText: " two" })).toEqual({ replacements: 1 });
    expect(removed.text).toBe("one one");
  });

  it("never counts overlapping matches", () => {
    expect(occurrences("aaaa", "aa")).toEqual([0, 2]);
    const doc = target("aaaa");
    expect(errorOf(() => runAgentOp(doc, "replace", { oldText: "aa", newText: "b" }))).toMatch(/found 2 times/);
    expect(runAgentOp(doc, "replace", { oldText: "aa", newText: "b", replaceAll: true })).toEqual({ replacements: 2 });
    expect(doc.text).toBe("bb");
  });

  it("inserts at the start, the end, the cursor or a position", () => {
    const cases: [unknown, string][] = [
      ["start", "Xab\ncd"],
      ["end", "ab\ncdX"],
      ["cursor", "aXb\ncd"],
      [undefined, "aXb\ncd"],
      [{ line: 2 }, "ab\nXcd"],
      [{ line: 2, column: 3 }, "ab\ncdX"],
    ];
    for (const [at, expected] of cases) {
      const doc = target("ab\ncd", { anchor: 1 });
      expect(runAgentOp(doc, "insert", at === undefined ? { text: "X" } : { text: "X", at }), String(at)).toEqual({
        ok: true,
      });
      expect(doc.text, JSON.stringify(at)).toBe(expected);
    }
  });

  it("sets the whole text through the smallest changes", () => {
    const doc = target(`${"a".repeat(100)} one ${"b".repeat(100)}`);
    expect(runAgentOp(doc, "setText", { text: `${"a".repeat(100)} two ${"b".repeat(100)}` })).toEqual({ ok: true });
    expect(doc.text).toBe(`${"a".repeat(100)} two ${"b".repeat(100)}`);
    expect(doc.calls).toEqual([["changes", 1]]);
  });

  it("selects, with a caret when only the anchor is given", () => {
    const doc = target("ab\ncd");
    expect(runAgentOp(doc, "setSelection", { anchor: { line: 2, column: 2 } })).toEqual({ ok: true });
    expect(runAgentOp(doc, "setSelection", { anchor: { line: 1, column: 1 }, head: { line: 2, column: 3 } })).toEqual({
      ok: true,
    });
    expect(doc.calls).toEqual([
      ["select", 4, 4],
      ["select", 0, 5],
    ]);
  });

  it("scrolls to a heading by its name, or to a line kept in range", () => {
    const doc = target("# Title\n\ntext\n\n## Intro\n\nmore\n");
    expect(runAgentOp(doc, "scrollTo", { heading: "## Intro" })).toEqual({ line: 5 });
    expect(runAgentOp(doc, "scrollTo", { heading: "title", line: 7 })).toEqual({ line: 1 });
    expect(runAgentOp(doc, "scrollTo", { line: 0 })).toEqual({ line: 1 });
    expect(runAgentOp(doc, "scrollTo", { line: 99 })).toEqual({ line: 8 });
    expect(doc.calls).toEqual([
      ["scroll", 5],
      ["scroll", 1],
      ["scroll", 1],
      ["scroll", 8],
    ]);
  });

  it("flushes", () => {
    const doc = target("a");
    expect(runAgentOp(doc, "flush", undefined)).toEqual({ ok: true });
    expect(doc.calls).toEqual([["flush"]]);
  });

  it("refuses bad arguments with the exact texts and changes nothing", () => {
    const two = "ab\ncd";
    const cases: [string, unknown, string][] = [
      ["replace", {}, "oldText must be a string."],
      ["replace", { oldText: 3 }, "oldText must be a string."],
      ["replace", { oldText: "a", newText: null }, "newText must be a string."],
      ["replace", { oldText: "", newText: 1 }, "newText must be a string."],
      ["replace", { oldText: "" }, "oldText must not be empty."],
      ["replace", { oldText: "zz" }, "oldText was not found."],
      ["insert", {}, "text must be a string."],
      ["insert", { text: "x", at: "middle" }, "at must be an object { line, column }."],
      ["insert", { text: "x", at: null }, "at must be an object { line, column }."],
      ["insert", { text: "x", at: [2, 1] }, "at must be an object { line, column }."],
      ["insert", { text: "x", at: { line: 3 } }, "at.line must be an integer from 1 to 2."],
      ["insert", { text: "x", at: { line: 1.5 } }, "at.line must be an integer from 1 to 2."],
      ["insert", { text: "x", at: { line: "1" } }, "at.line must be an integer from 1 to 2."],
      ["insert", { text: "x", at: { line: 2, column: 4 } }, "at.column must be an integer from 1 to 3 on line 2."],
      ["insert", { text: "x", at: { line: 1, column: 0 } }, "at.column must be an integer from 1 to 3 on line 1."],
      ["setText", { text: 5 }, "text must be a string."],
      ["setSelection", {}, "anchor must be an object { line, column }."],
      ["setSelection", { anchor: { line: 1 }, head: "end" }, "head must be an object { line, column }."],
      ["setSelection", { anchor: { line: 1 }, head: { line: 0 } }, "head.line must be an integer from 1 to 2."],
      ["scrollTo", { heading: "Nowhere" }, 'No heading matches "Nowhere".'],
      ["scrollTo", { line: 2.5 }, "Give line (integer) or heading (string)."],
      ["scrollTo", {}, "Give line (integer) or heading (string)."],
      ["rename", {}, 'Unknown op "rename".'],
      ["constructor", {}, 'Unknown op "constructor".'],
      ["toString", {}, 'Unknown op "toString".'],
      ["__proto__", {}, 'Unknown op "__proto__".'],
    ];
    for (const [op, args, message] of cases) {
      const doc = target(two, { markdown: false });
      expect(errorOf(() => runAgentOp(doc, op, args)), `${op} ${JSON.stringify(args)}`).toBe(message);
      expect(doc.text).toBe(two);
      expect(doc.calls).toEqual([]);
    }
  });
});

describe("outline", () => {
  it("lists ATX and Setext headings at the top, in quotes and in lists, with their text alone", () => {
    const doc = [
      "# One #",
      "",
      "Two",
      "===",
      "",
      "> ### Quoted",
      "",
      "- ## Listed ##",
      "",
      "###### C#",
      "",
      "Multi",
      "line",
      "---",
      "",
      "```",
      "# not a heading",
      "```",
    ].join("\n");
    const state = EditorState.create({ doc, extensions: [markdown()] });
    expect(outline(state, true)).toEqual([
      { level: 1, text: "One", line: 1 },
      { level: 1, text: "Two", line: 3 },
      { level: 3, text: "Quoted", line: 6 },
      { level: 2, text: "Listed", line: 8 },
      { level: 6, text: "C#", line: 10 },
      { level: 2, text: "Multi", line: 12 },
    ]);
    expect(outline(state, false)).toEqual([]);
  });

  it("finds a heading exactly, then ignoring case, then by a part of it", () => {
    const headings = [
      { level: 1, text: "Introduction", line: 1 },
      { level: 2, text: "intro", line: 5 },
      { level: 2, text: "Intro", line: 9 },
    ];
    expect(findHeading(headings, "Intro")?.line).toBe(9);
    expect(findHeading(headings, "  ## INTRO ")?.line).toBe(5);
    expect(findHeading(headings, "duct")?.line).toBe(1);
    expect(findHeading(headings, "Summary")).toBeNull();
  });
});
