import { commonmarkLanguage, markdown } from "@codemirror/lang-markdown";
import { languages } from "@codemirror/language-data";
import { TreeFragment, type Parser, type Tree } from "@lezer/common";
import { describe, expect, it } from "vitest";
import { treeShape } from "../../tests/tree_shape";
import { markdownExtensions } from "./dialect";
import { markdownLanguageSupport } from "./editor_language";
import { MEMO_TEXT_LIMIT, MemoParser } from "./nested_html";

/** The editor's parser beside the same support with its HTML parsed anew every time. */
const editorParser = markdownLanguageSupport().language.parser;
const plainParser = markdown({ base: commonmarkLanguage, extensions: markdownExtensions, codeLanguages: languages }).language.parser;

const section = (n: number) =>
  [
    `A paragraph ${n} with <b>bold</b>, <span class="x">a span</span>, <br> and <!-- a comment -->.`,
    `<div align="center">\n  <img src="logo.png" width="120">\n</div>`,
    `> <details>\n> <summary>in a quote</summary>\n> </details>`,
    `<!-- a comment block -->`,
    `<p title="${"long ".repeat(MEMO_TEXT_LIMIT / 5)}">a tag too long to keep</p>`,
    `<a href="https://example.com/${n}">a tag of its own</a>`,
  ].join("\n\n");
const text = Array.from({ length: 40 }, (_, n) => section(n)).join("\n\n");

function parseStopped(parser: Parser, source: string, stop: number): Tree {
  const parse = parser.startParse(source);
  parse.stopAt(stop);
  let tree: Tree | null = null;
  while (!(tree = parse.advance()));
  return tree;
}

describe("the nested HTML trees kept by text", () => {
  it.each([
    ["a whole parse", (parser: Parser) => parser.parse(text)],
    ["a parse stopped inside a tag", (parser: Parser) => parseStopped(parser, text, text.indexOf("<span", text.length / 2) + 3)],
    [
      "an incremental parse after an edit in a tag",
      (parser: Parser) => {
        const at = text.indexOf("<b>", text.length / 2) + 2;
        const edited = text.slice(0, at) + " id=x" + text.slice(at);
        const fragments = TreeFragment.applyChanges(TreeFragment.addTree(parser.parse(text)), [{ fromA: at, toA: at, fromB: at, toB: at + 5 }]);
        return parser.parse(edited, fragments);
      },
    ],
  ])("give the same tree as a fresh HTML parse: %s", (_name, run) => {
    const ours = treeShape(run(editorParser));
    expect(ours.filter((line) => line.startsWith("1 ")).length).toBeGreaterThan(100);
    expect(ours).toEqual(treeShape(run(plainParser)));
  });

  it("keep one tree per text, and none for a long text or a text in pieces", () => {
    // Any parser will do: the memo never looks inside the trees.
    const memo = new MemoParser(commonmarkLanguage.parser);
    for (const source of ["<b>", "<b>", "</b>", "x".repeat(MEMO_TEXT_LIMIT + 1)]) memo.parse(source);
    expect(memo.size).toBe(2);
    const pieces = memo.startParse("<i>\n> </i>", [], [{ from: 0, to: 4 }, { from: 6, to: 10 }]);
    while (!pieces.advance());
    expect(memo.size).toBe(2);
  });
});
