import { describe, expect, it } from "vitest";
import {
  clickableAddress,
  decodeEntity,
  estimatedBlockHeight,
  helpMarkdownTree,
  type HelpElement,
  type HelpNode,
} from "./help_markdown_tree";

/** The tree as compact HTML-like text, links written as <a=target>. */
function shown(node: HelpNode): string {
  if (typeof node === "string") return node;
  const attrs = Object.entries(node.attrs ?? {})
    .map(([name, value]) => (value === "" ? ` ${name}` : ` ${name}=${value}`))
    .join("");
  const open = node.link !== undefined ? `a=${node.link}` : `${node.tag}${attrs}`;
  return `<${open}>${node.children.map(shown).join("")}</${node.tag}>`;
}
const render = (text: string, firstHeading?: number) =>
  helpMarkdownTree(text, firstHeading === undefined ? {} : { firstHeading }).map(({ block }) => shown(block)).join("");

describe("help Markdown", () => {
  it.each([
    ["headings from the first level", "# One\n\nTwo\n---\n", 5, "<h5>One</h5><h6>Two</h6>"],
    ["headings stop at 6", "### Deep ###", 5, "<h6>Deep</h6>"],
    ["an ordered list keeps its start", "3. a\n4. b", 1, "<ol start=3><li><p>a</p></li><li><p>b</p></li></ol>"],
    ["a task item", "- [x] done\n- [ ] open", 1, "<ul><li><p class=tv-help-task><input type=checkbox disabled checked></input> done</p></li><li><p class=tv-help-task><input type=checkbox disabled></input> open</p></li></ul>"],
    ["a quote and a rule", "> q\n\n---", 1, "<blockquote><p>q</p></blockquote><hr></hr>"],
    ["fenced code", "```js\nlet a = 1;\n```", 1, "<pre><code>let a = 1;</code></pre>"],
    ["indented code loses one indentation", "    one\n      two\n\ttab", 1, "<pre><code>one\n  two\ntab</code></pre>"],
    ["a table", "| a | b |\n|---|---|\n| *c* | d |", 1, "<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td><em>c</em></td><td>d</td></tr></tbody></table>"],
    ["an HTML block keeps its text", "<div onclick=x>hi <b>you</b></div>", 1, "<p>hi you</p>"],
    ["an empty HTML block draws nothing", "<div></div>", 1, ""],
    ["inline tags and comments are dropped", "a <img src=x onerror=alert(1)> b <!-- c -->", 1, "<p>a  b </p>"],
    ["emphasis, strong, strikethrough, code", "*e* **s** ~~d~~ `` a`b ``", 1, "<p><em>e</em> <strong>s</strong> <s>d</s> <code>a`b</code></p>"],
    ["escapes, entities and a hard break", "\\*a&amp;&copy;&#x41;&bogus;  \nb", 1, "<p>*a&©A&bogus;<br></br>b</p>"],
    ["an https link", "[docs](https://example.org/a)", 1, "<p><a=https://example.org/a>docs</a></p>"],
    ["an http link stays text", "[docs](http://example.org)", 1, "<p>docs</p>"],
    ["a script address stays text", "[x](javascript:alert(1))", 1, "<p>x</p>"],
    ["an image is its text", "![a picture](https://example.org/p.png)", 1, "<p>a picture</p>"],
    ["autolinks and bare addresses", "<https://a.org> www.b.org http://c.org", 1, "<p><a=https://a.org>https://a.org</a> <a=https://www.b.org>www.b.org</a> http://c.org</p>"],
  ])("%s", (_what, text, first, html) => {
    expect(render(text, first)).toBe(html);
  });

  it.each([
    ["https://x.org", "https://x.org"],
    ["HTTPS://x.org", "HTTPS://x.org"],
    ["www.x.org", "https://www.x.org"],
    ["http://x.org", null],
    ["ftp://x.org", null],
    ["wwwx.org", null],
    ["https://", null],
    ["mailto:a@b.c", null],
  ])("makes %o clickable as %o", (address, target) => {
    expect(clickableAddress(address)).toBe(target);
  });

  it.each([
    ["&lt;", "<"],
    ["&nbsp;", "\u00a0"],
    ["&#128512;", "😀"],
    ["&#x10FFFF;", "\u{10FFFF}"],
    ["&#x110000;", "&#x110000;"],
    ["&#xD800;", "&#xD800;"],
    ["&hearts;", "&hearts;"],
  ])("decodes %s", (entity, text) => {
    expect(decodeEntity(entity)).toBe(text);
  });

  it("estimates a block's height from its code lines or its characters", () => {
    const [code, paragraph] = helpMarkdownTree("```\na\nb\nc\n```\n\n" + "w".repeat(181));
    expect(estimatedBlockHeight(code!.block, code!.source)).toBeCloseTo(3 * 1.45 + 1);
    expect(estimatedBlockHeight(paragraph!.block, paragraph!.source)).toBeCloseTo(3 * 1.45 + 1);
    expect((paragraph!.block as HelpElement).tag).toBe("p");
  });
});
