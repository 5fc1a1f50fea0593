import { EditorState, type Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { describe, expect, it } from "vitest";
import { CsvDialect } from "./csv_dialect";
import { TableBlock } from "./table_block";
import { tableModeExtension } from "./table_mode";

const extension: Extension = tableModeExtension(CsvDialect(","), { flashing: () => false });

function blockOf(state: EditorState): TableBlock {
  for (const decorations of state.facet(EditorView.decorations)) {
    if (typeof decorations === "function") continue;
    const widget = decorations.iter().value?.spec.widget;
    if (widget instanceof TableBlock) return widget;
  }
  throw new Error("no table block");
}

describe("the table block's source in table mode", () => {
  it.each([
    ["a cell typed into", "a,b\n1,2\n", [{ from: 6, insert: "x" }]],
    ["two changes at once", "a,b\n1,2\n", [{ from: 0, insert: "z" }, { from: 6, to: 7, insert: "q" }]],
    ["the final line break deleted", "a,b\n1,2\n", [{ from: 7, to: 8 }]],
    ["a final line break added", "a,b\n1,2", [{ from: 7, insert: "\n" }]],
    ["a record added after the final line break", "a,b\n", [{ from: 4, insert: "1,2\n" }]],
    ["everything deleted", "a,b\n", [{ from: 0, to: 4 }]],
    ["the empty document typed into", "", [{ from: 0, insert: "x" }]],
    ["a line break added after the final one", "a\n", [{ from: 2, insert: "\n" }]],
  ])("follows %s: the text without one final line break", (_name, text, changes) => {
    const expected = (state: EditorState) => {
      const doc = state.doc.toString();
      return doc.endsWith("\n") ? doc.slice(0, -1) : doc;
    };
    // All at once, then each change as an edit of its own.
    const once = EditorState.create({ doc: text, extensions: extension }).update({ changes, userEvent: "input.agent" }).state;
    expect(blockOf(once).source).toBe(expected(once));
    let state = EditorState.create({ doc: text, extensions: extension });
    for (const change of changes) {
      state = state.update({ changes: change, userEvent: "input.agent" }).state;
      expect(blockOf(state).source).toBe(expected(state));
    }
  });
});
