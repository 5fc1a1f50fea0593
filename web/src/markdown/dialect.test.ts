import { TreeFragment } from "@lezer/common";
import { describe, expect, it } from "vitest";
import { FRONTMATTER_SCAN_LIMIT, inlineMathWork, standaloneParser } from "./dialect";
import { FragmentAdaptingParser } from "./fragment_parser";
import { frontmatterSafeFragments } from "./frontmatter_reuse";
import { markdownLanguageSupport } from "./editor_language";

const OWN = new Set([
  "Frontmatter", "FrontmatterMark", "FrontmatterContent", "MathBlock", "MathMark", "InlineMath",
  "Highlight", "HighlightMark", "Wikilink", "WikiEmbed", "WikilinkMark",
]);

/** The dialect's own nodes (and the block nodes beside them) as "Name text". */
function nodes(text: string, parser = standaloneParser, extra: readonly string[] = []): string[] {
  const found: string[] = [];
  parser.parse(text).iterate({
    enter: (node) => {
      if (OWN.has(node.name) || extra.includes(node.name)) found.push(`${node.name} ${text.slice(node.from, node.to)}`);
    },
  });
  return found;
}

describe("front matter", () => {
  it.each([
    ["closes with three full stops", "---\na: 1\nb: 2\n...\nrest\n", ["Frontmatter ---\na: 1\nb: 2\n...", "FrontmatterMark ---", "FrontmatterContent a: 1\nb: 2", "FrontmatterMark ..."]],
    ["opens with trailing blanks on its first line", "---  \t\na: 1\n---  \n", ["Frontmatter ---  \t\na: 1\n---  ", "FrontmatterMark ---", "FrontmatterContent a: 1", "FrontmatterMark ---"]],
    ["has no content node when empty", "---\n---\n", ["Frontmatter ---\n---", "FrontmatterMark ---", "FrontmatterMark ---"]],
    ["needs a closing line", "---\na: 1\n", []],
    ["needs exactly three hyphens", "----\na\n---\n", []],
    ["only at the very start", "\n---\na\n---\n", []],
    ["not closed by a line with text after the marks", "---\na\n--- b\n", []],
  ] as const)("%s", (_name, text, expected) => {
    expect(nodes(text)).toEqual(expected);
  });

  it("reads the first line as a rule when nothing closes it", () => {
    expect(nodes("---\na: 1\n", standaloneParser, ["HorizontalRule"])).toEqual(["HorizontalRule ---"]);
  });

  it("closes only within the first 200,000 characters", () => {
    // The closing line ends right at the limit, or one character past it.
    const filler = (length: number) => `${"x".repeat(length - 1)}\n`;
    const inside = `---\n${filler(FRONTMATTER_SCAN_LIMIT - 7)}---\n`;
    const outside = `---\n${filler(FRONTMATTER_SCAN_LIMIT - 6)}---\n`;
    expect(inside.lastIndexOf("---") + 3).toBe(FRONTMATTER_SCAN_LIMIT);
    expect(nodes(inside).filter((n) => n.startsWith("FrontmatterMark"))).toHaveLength(2);
    expect(outside.lastIndexOf("---") + 3).toBe(FRONTMATTER_SCAN_LIMIT + 1);
    expect(nodes(outside)).toEqual([]);
  });

  it("appears in an incremental parse when an edit below adds the closing line", () => {
    // Long enough that the part above the edit is kept for reuse.
    const before = `---\n${"title: x\n\n".repeat(40)}`;
    const after = `${before}---\n`;
    const parser = new FragmentAdaptingParser(standaloneParser, frontmatterSafeFragments);
    const change = [{ fromA: before.length, toA: before.length, fromB: before.length, toB: after.length }];
    const fragments = TreeFragment.applyChanges(TreeFragment.addTree(parser.parse(before)), change);
    const tree = parser.parse(after, fragments);
    expect(tree.topNode.firstChild?.name).toBe("Frontmatter");
    expect(tree.topNode.firstChild?.to).toBe(after.length - 1);
  });
});

describe("front matter in the editor's language", () => {
  it("is read under the code-block parse that the language wraps around the block parse", () => {
    const parser = markdownLanguageSupport().language.parser;
    expect(parser.parse("---\ntitle: x\n---\nText\n").topNode.firstChild?.name).toBe("Frontmatter");
  });
});

describe("math blocks", () => {
  it.each([
    ["spans to the line holding the closing marks", "$$\nx^2\n$$\nafter\n", ["MathBlock $$\nx^2\n$$", "MathMark $$", "MathMark $$"]],
    ["ends right after the closing marks", "$$\na $$ b\n", ["MathBlock $$\na $$", "MathMark $$", "MathMark $$"]],
    ["is one line with both marks", "$$x$$  \n", ["MathBlock $$x$$", "MathMark $$", "MathMark $$"]],
    ["is no block with text after a one-line $$", "$$x$$ tail\n", ["InlineMath $$x$$", "MathMark $$", "MathMark $$"]],
    ["runs to the end of the document without a closing line", "$$\nx\n\ny\n", ["MathBlock $$\nx\n\ny\n", "MathMark $$"]],
    ["ends a paragraph", "text\n$$\nx\n$$\n", ["MathBlock $$\nx\n$$", "MathMark $$", "MathMark $$"]],
    ["stays inside its block quote", "> $$\n> x\n> $$\n", ["MathBlock $$\n> x\n> $$", "MathMark $$", "MathMark $$"]],
  ] as const)("%s", (_name, text, expected) => {
    expect(nodes(text)).toEqual(expected);
  });

  it("ends with its block quote", () => {
    expect(nodes("> $$\n> x\n\ny $$\n", standaloneParser, ["Paragraph"])).toEqual([
      "MathBlock $$\n> x",
      "MathMark $$",
      "Paragraph y $$",
    ]);
  });
});

describe("inline math", () => {
  it.each([
    ["a letter between dollar signs", "let $x$ be", ["InlineMath $x$"]],
    ["two amounts (a digit follows the second dollar sign)", "from $5 to $6 now", []],
    ["a space after the opening", "a $ x$ b", []],
    ["a space before the closing", "a $x $ b", []],
    ["the double form", "see $$a+b$$ here", ["InlineMath $$a+b$$"]],
    ["an escaped dollar sign inside", "$a\\$b$", ["InlineMath $a\\$b$"]],
    ["an escaped opening", "\\$x$", []],
    ["across a line break", "$a\nb$", ["InlineMath $a\nb$"]],
    ["the closer that follows a failed one", "$x $ y$", ["InlineMath $x $ y$"]],
  ] as const)("%s", (_name, text, expected) => {
    expect(nodes(text).filter((n) => n.startsWith("InlineMath"))).toEqual(expected);
  });

  it("reads a paragraph of unmatched amounts once, not once per dollar sign", () => {
    const paragraph = Array.from({ length: 20_000 }, (_, i) => `$${i % 10}`).join(" ");
    const before = inlineMathWork.scanned;
    expect(nodes(paragraph)).toEqual([]);
    expect(inlineMathWork.scanned - before).toBeLessThanOrEqual(paragraph.length + 1);
  });

  it("reads a paragraph only as far as its math closes", () => {
    const paragraph = `$x$ and ${"words ".repeat(2_000)}`;
    const before = inlineMathWork.scanned;
    expect(nodes(paragraph)).toEqual(["InlineMath $x$", "MathMark $", "MathMark $"]);
    expect(inlineMathWork.scanned - before).toBeLessThan(10);
  });
});

describe("highlights", () => {
  it.each([
    ["two equals signs", "a ==mark== b", ["Highlight ==mark==", "HighlightMark ==", "HighlightMark =="]],
    ["three in a row open one character later", "===x==", ["Highlight ==x==", "HighlightMark ==", "HighlightMark =="]],
    ["white space after the opening", "== x==", []],
    ["white space before the closing", "==x ==", []],
    ["nested emphasis", "==*a*==", ["Highlight ==*a*==", "HighlightMark ==", "HighlightMark =="]],
    ["punctuation closing before a letter does not close", "==a.==b", []],
  ] as const)("%s", (_name, text, expected) => {
    expect(nodes(text)).toEqual(expected);
  });
});

describe("wiki links", () => {
  it.each([
    ["a link", "see [[Note]]", ["Wikilink [[Note]]", "WikilinkMark [[", "WikilinkMark ]]"]],
    ["an embed", "![[pic.png|200]]", ["WikiEmbed ![[pic.png|200]]", "WikilinkMark ![[", "WikilinkMark ]]"]],
    ["a heading and label", "[[Note#^block|Label]]", ["Wikilink [[Note#^block|Label]]", "WikilinkMark [[", "WikilinkMark ]]"]],
    ["a line break inside", "[[a\nb]]", []],
    ["a bracket inside", "[[a[b]]", []],
    ["an empty target", "[[ |label]]", []],
  ] as const)("%s", (_name, text, expected) => {
    expect(nodes(text)).toEqual(expected);
  });

  it("comes before links", () => {
    expect(nodes("[[a]](b)", standaloneParser, ["Link"])).toEqual(["Wikilink [[a]]", "WikilinkMark [[", "WikilinkMark ]]"]);
  });
});
