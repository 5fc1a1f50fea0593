// Highlighting block by block gives the spans that highlighting the whole tree gives.
import { HighlightStyle } from "@codemirror/language";
import { languages } from "@codemirror/language-data";
import { highlightTree, tagHighlighter, tags as t } from "@lezer/highlight";
import { describe, expect, it } from "vitest";
import { highlightBlocks } from "./block_highlighting";
import { highlightTag, mathTag } from "./dialect";
import { markdownLanguageSupport } from "./editor_language";

const style = HighlightStyle.define([
  { tag: t.heading, fontWeight: "700" },
  { tag: t.emphasis, fontStyle: "italic" },
  { tag: t.link, color: "blue" },
  { tag: [t.url, t.processingInstruction], color: "grey" },
  { tag: mathTag, color: "green" },
  { tag: t.monospace, fontFamily: "monospace" },
  { tag: t.keyword, color: "red" },
  { tag: t.tagName, color: "brown" },
  { tag: t.quote, color: "teal" },
  { tag: t.list, color: "navy" },
]);
const highlighters = [tagHighlighter([{ tag: highlightTag, class: "cm-highlight-text" }]), style];

const DOC = [
  "---\ntitle: x\n---\n",
  "# Head *em* [l](u)\n\nSetext\n---\n",
  "> [!note]- A *callout*\n> > nested `code`\n",
  "- item\n- [x] task with ==mark== and $x^2$\n  1. deep **strong**\n",
  "```js\nfunction f(a) { return a + 1; }\n```\n",
  "<div align=\"center\">\n  <img src=\"p.png\">\n</div>\n",
  "Text <span>raw <b>tag</b></span> <!-- c --> [[Wiki|w]] ![[p.png]] <https://x.org>\n",
  "| a | b |\n| - | - |\n| *c* | `d` |\n",
  "$$\n\\int x\n$$\n",
].join("\n");

function spans(tree: Parameters<typeof highlightTree>[0], from: number, to: number, blocks: boolean): string[] {
  const out: string[] = [];
  const put = (a: number, b: number, s: string) => out.push(`${a}-${b} ${s}`);
  if (blocks) highlightBlocks(tree, highlighters, [{ from, to }], put);
  else highlightTree(tree, highlighters, put, from, to);
  return out;
}

describe("block highlighting", () => {
  it("styles every construct as highlighting the whole tree does, in any range", async () => {
    // The code block's language loaded, as the editor loads it, so its tree is nested.
    await languages.find((language) => language.name === "JavaScript")!.load();
    const parser = markdownLanguageSupport().language.parser;
    const text = DOC.repeat(3);
    const tree = parser.parse(text);
    const whole = spans(tree, 0, text.length, false);
    expect(whole.length).toBeGreaterThan(100);
    expect(spans(tree, 0, text.length, true)).toEqual(whole);
    // Ranges that start and end inside blocks.
    for (const [from, to] of [[7, 40], [text.length / 3, text.length / 2], [text.length - 30, text.length]].map(([a, b]) => [Math.floor(a!), Math.floor(b!)])) {
      expect(spans(tree, from!, to!, true), `${from}-${to}`).toEqual(spans(tree, from!, to!, false));
    }
  });
});
