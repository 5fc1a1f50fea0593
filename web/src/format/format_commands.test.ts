// The formatting commands over Markdown editor states. A case's text marks the selection with
// ‹ and › (or the caret with ‸); the expected text marks the selection after the command.
import { ensureSyntaxTree } from "@codemirror/language";
import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { markdownEditorExtension } from "../markdown";
import {
  applyBlockFormat,
  blockFormatActive,
  blockStates,
  clearFormatting,
  commonHeadingLevel,
  inlineFormatActive,
  linkAtSelection,
  linkMarkdown,
  removeLink,
  toggleInlineFormat,
  writeLink,
  type BlockFormat,
  type InlineFormat,
} from "./format_commands";

function stateOf(marked: string): EditorState {
  const caret = marked.indexOf("‸");
  let doc: string;
  let selection: EditorSelection;
  if (caret >= 0) {
    doc = marked.replace("‸", "");
    selection = EditorSelection.single(caret);
  } else {
    const from = marked.indexOf("‹");
    const to = marked.indexOf("›") - 1;
    doc = marked.replace("‹", "").replace("›", "");
    selection = from < 0 ? EditorSelection.single(0) : EditorSelection.single(from, to);
  }
  return EditorState.create({ doc, selection, extensions: markdownEditorExtension() });
}

function marked(state: EditorState): string {
  const { from, to, empty } = state.selection.main;
  const doc = state.doc.toString();
  if (empty) return doc.slice(0, from) + "‸" + doc.slice(from);
  return doc.slice(0, from) + "‹" + doc.slice(from, to) + "›" + doc.slice(to);
}

function run(before: string, command: (state: EditorState) => ReturnType<typeof toggleInlineFormat>): string | null {
  const state = stateOf(before);
  const spec = command(state);
  if (!spec) return null;
  const transaction = state.update(spec);
  expect(transaction.isUserEvent("input.format")).toBe(true);
  return marked(transaction.state);
}

describe("inline formats", () => {
  const cases: [string, InlineFormat, string, string | null][] = [
    ["caret in a word wraps the word", "bold", "a wo‸rd b", "a **wo‸rd** b"],
    ["again removes the marks", "bold", "a **wo‸rd** b", "a wo‸rd b"],
    ["between two spaces: four marks, caret in the middle", "bold", "a ‸ b".replace("‸", " ‸"), "a  **‸** b"],
    ["a selection is wrapped and stays selected", "italic", "say ‹hello› now", "say *‹hello›* now"],
    ["three lines: each trimmed line wrapped", "italic", "‹ one \ntwo\n three ›", " *‹one* \n*two*\n *three›* "],
    ["partly inside a bold run: one run", "bold", "fo‹o **ba›r** baz", "fo**‹o bar›** baz"],
    ["a covered selection loses its marks", "strikethrough", "x ‹~~gone~~› y", "x ‹gone› y"],
    ["highlight marks", "highlight", "‹note›", "==‹note›=="],
    ["inline code", "inlineCode", "run ‹ls›", "run `‹ls›`"],
    ["only blank selected: nothing", "bold", "a‹   ›b", null],
  ];
  it.each(cases)("%s", (_name, action, before, after) => {
    expect(run(before, (state) => toggleInlineFormat(state, action))).toBe(after);
  });

  it("is pressed exactly where the format covers the selection or holds the caret", () => {
    const table: [string, InlineFormat, boolean][] = [
      ["a **wo‸rd** b", "bold", true],
      ["a **word**‸ b", "bold", false],
      ["‹**one** **two**›", "bold", false],
      ["‹**one**›\n‹**two**›".replace("›\n‹", "\n"), "bold", true],
      ["*x ‹y› z*", "italic", true],
      ["**x ‹y› z**", "italic", false],
    ];
    for (const [text, action, pressed] of table) expect([text, inlineFormatActive(stateOf(text), action)]).toEqual([text, pressed]);
  });

  it("reads the tree only as far as the selection for the pressed states", () => {
    const doc = "**a** b\n\n" + "Some *text* here.\n\n".repeat(1_000);
    const state = EditorState.create({ doc, selection: EditorSelection.single(2, 3), extensions: markdownEditorExtension() });
    expect(inlineFormatActive(state, "bold")).toBe(true);
    expect(blockFormatActive(state, "normalText")).toBe(true);
    // The parse has not gone to the end: a tree to there is not ready without more work.
    expect(ensureSyntaxTree(state, doc.length, 0)).toBeNull();
  });

  it("clear formatting removes every inline mark over the range, nested ones too", () => {
    expect(run("‹**bold** and *it* ==hi==›", clearFormatting)).toBe("‹bold and it hi›");
    expect(run("x ***bo‸th*** y", clearFormatting)).toBe("x bo‸th y");
    expect(run("plain ‸ text", clearFormatting)).toBeNull();
  });
});

describe("block formats", () => {
  const cases: [string, BlockFormat, string, string | null][] = [
    ["numbered list over three lines", "numberedList", "‹a\nb\nc›", "1. ‹a\n2. b\n3. c›"],
    ["numbered again removes the markers", "numberedList", "‹1. a\n2. b\n3. c›", "‹a\nb\nc›"],
    ["heading 2 on a quoted list item keeps the quote", "heading2", "> - it‸em", "> ## it‸em"],
    ["normal text removes quote and markers", "normalText", "> - it‸em", "it‸em"],
    ["normal text on a plain line: nothing", "normalText", "plain‸", null],
    ["bullet over a numbered item keeps indentation", "bulletList", "  1. it‸em", "  - it‸em"],
    ["a bullet of another mark counts as bullet: off", "bulletList", "  * it‸em", "  it‸em"],
    ["task off drops the box", "taskList", "- [x] do‸ne", "do‸ne"],
    ["task from a bullet", "taskList", "- to‸do", "- [ ] to‸do"],
    ["task off from a numbered item drops every marker", "taskList", "1. [x] do‸ne", "do‸ne"],
    ["quote on puts the quote in front", "quote", "# ti‸tle", "> # ti‸tle"],
    ["quote off drops one level, markers rewritten", "quote", "> > + [x] it‸em", "> - [x] it‸em"],
    ["blank lines of a longer selection are left alone", "bulletList", "‹a\n\nb›", "- ‹a\n\n- b›"],
    ["a selection ending at a line start leaves that line out", "heading1", "‹one\n›two", "# ‹one\n›two"],
    ["heading replaces another level", "heading3", "# ti‸tle", "### ti‸tle"],
    ["the same heading toggles off", "heading1", "# ti‸tle", "ti‸tle"],
  ];
  it.each(cases)("%s", (_name, action, before, after) => {
    expect(run(before, (state) => applyBlockFormat(state, action))).toBe(after);
  });

  it("knows the shared heading level and the active block format", () => {
    expect(commonHeadingLevel(stateOf("‹## a\n## b›"))).toBe(2);
    expect(commonHeadingLevel(stateOf("‹## a\n# b›"))).toBeNull();
    expect(commonHeadingLevel(stateOf("pla‸in"))).toBe(0);
    expect(blockFormatActive(stateOf("‹- a\n- b›"), "bulletList")).toBe(true);
    expect(blockFormatActive(stateOf("‹- a\n- [ ] b›"), "bulletList")).toBe(false);
    expect(blockFormatActive(stateOf("> qu‸ote"), "quote")).toBe(true);
  });

  it("gives the bar's block states in one pass that stops early, as the line-by-line reading does", () => {
    const formats: BlockFormat[] = ["bulletList", "numberedList", "taskList", "quote", "heading2"];
    const selections = [
      "‹- a\n- b\n- c›",
      "‹- a\n1. b\n- c›",
      "‹## a\n## b\n# c›",
      "‹## a\n- b\n## c›",
      "‹> - [ ] a\n> - [x] b›",
      "‹- [ ] a\n\n- [ ] b›",
      "‹\n\n›",
      "‹one\n›two",
      "pla‸in",
      "‸",
    ];
    for (const selection of selections) {
      const state = stateOf(selection);
      const states = blockStates(state, formats);
      expect({ selection, level: states.level, active: formats.filter((format) => states.active.has(format)) }).toEqual({
        selection,
        level: commonHeadingLevel(state),
        active: formats.filter((format) => blockFormatActive(state, format)),
      });
    }
  });
});

describe("links", () => {
  it.each([
    ["a file name with a space goes in angle brackets", "text", "my notes.md", "[text](<my notes.md>)"],
    ["parentheses too", "t", "a(b).md", "[t](<a(b).md>)"],
    ["a plain address stays as it is", "t", " https://example.org/x ", "[t](https://example.org/x)"],
    ["already in angle brackets", "t", "<a b.md>", "[t](<a b.md>)"],
    ["angle brackets inside are percent-encoded", "t", "a<b>c", "[t](<a%3Cb%3Ec>)"],
    ["line breaks are dropped", "t", "https://exa\nmple.org", "[t](https://example.org)"],
    ["a label with ] and \\ is escaped", "a]b\\c[d", "x.md", "[a\\]b\\\\c\\[d](x.md)"],
    ["a blank label takes the destination", "  ", "x.md", "[x.md](x.md)"],
  ])("%s", (_name, text, address, markdown) => {
    expect(linkMarkdown(text, address)).toBe(markdown);
    // The link reads back as one link with that destination.
    const state = stateOf(`${markdown} after`);
    const link = linkAtSelection(state, 1, 1);
    expect(link && { from: link.from, to: link.to }).toEqual({ from: 0, to: markdown.length });
  });

  it("finds the link holding the selection, edits it in place and removes it", () => {
    const state = stateOf("see [the ‹docs›](https://example.org) now");
    const link = linkAtSelection(state)!;
    expect(link).toMatchObject({ label: "the docs", url: "https://example.org" });
    const edited = state.update(writeLink(state, "docs", "other.md", link)).state;
    expect(marked(edited)).toBe("see [docs](other.md)‸ now");
    expect(marked(state.update(removeLink(link)).state)).toBe("see ‹the docs› now");
    expect(linkAtSelection(stateOf("‹see [a](b)›"))).toBeNull();
  });
});
