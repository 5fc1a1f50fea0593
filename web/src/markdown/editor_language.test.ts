import { NodeProp, TreeFragment, type PartialParse, type Tree } from "@lezer/common";
import { describe, expect, it } from "vitest";
import { markdownLanguageSupport } from "./editor_language";
import { TAKE_AHEAD } from "./fragment_parser";

const editorParser = markdownLanguageSupport().language.parser;

/** Paragraphs with a raw HTML tag each, so the nested HTML parse has work all the way down. */
const text = Array.from({ length: 3000 }, (_, n) => `Paragraph ${n} with <b>bold ${n}</b> text.\n\n`).join("");

/** The text's first paragraphs, parsed before the rest was typed. */
const head = text.slice(0, text.indexOf("Paragraph 50 "));

/** The parse of the text after its head was parsed alone: an editor's parse after typing. */
function incrementalParse(): PartialParse {
  const old = TreeFragment.addTree(editorParser.parse(head));
  const fragments = TreeFragment.applyChanges(old, [{ fromA: head.length, toA: head.length, fromB: head.length, toB: text.length }]);
  return editorParser.startParse(text, fragments);
}

/** Advances `parse` a number of steps, fewer than the text has lines. */
function advanceSome(parse: PartialParse, steps = 100): void {
  for (let i = 0; i < steps; i++) expect(parse.advance()).toBeNull();
}

/** Whether the tag at `at` holds the nested HTML parse's tree. */
function tagIsNested(tree: Tree, at: number): boolean {
  const tag = tree.resolve(at, 1);
  return tag.name === "HTMLTag" && tag.tree?.prop(NodeProp.mounted) !== undefined;
}

describe("the editor parse's position", () => {
  it("moves with the Markdown block parse, up to a bound past the nested trees it can reuse", () => {
    const parse = incrementalParse();
    advanceSome(parse);
    const early = parse.parsedPos;
    expect(early).toBeGreaterThan(head.length);
    advanceSome(parse, 2000);
    expect(parse.parsedPos).toBeGreaterThan(early);
    expect(parse.parsedPos).toBeLessThanOrEqual(head.length + TAKE_AHEAD);
  });

  it("gives a tree taken there the nested HTML up to that position, so a later parse can reuse it", () => {
    const parse = incrementalParse();
    advanceSome(parse);
    const taken = parse.parsedPos;
    // What the editor does with an unfinished parse on an edit: stop it where it is and finish.
    parse.stopAt(taken);
    let tree: Tree | null = null;
    while (!(tree = parse.advance()));
    const late = text.lastIndexOf("<b>", taken - 20);
    expect(late).toBeGreaterThan(0);
    for (const at of [text.indexOf("<b>"), late]) expect(tagIsNested(tree, at)).toBe(true);
  });
});
