import { describe, expect, it } from "vitest";
import { parseFragmentForTests } from "../../tests/parse5_fragment";
import { markdownToHtml } from "./to_html";

const html = (markdown: string, rawTags = false) =>
  markdownToHtml(markdown, { rawTags, parseFragment: parseFragmentForTests }).trimEnd();

describe("Markdown to HTML", () => {
  it.each([
    ["strong text and an unsafe link's label", "**a** and [x](javascript:alert(1))", "<p><strong>a</strong> and x</p>"],
    ["any other scheme as the label", "[x](ftp://host/file) [y](HTTPS://host/)", '<p>x <a href="HTTPS://host/">y</a></p>'],
    ["a script URL written with a character reference", "[x](java&#x09;script:alert(1))", "<p>x</p>"],
    ["a quote in a link URL, percent-encoded", '[x](<http://x/"onmouseover=alert(1)>)', '<p><a href="http://x/%22onmouseover=alert(1)">x</a></p>'],
    ["math as escaped source with its dollar signs", "Let $a<b$ and\n\n$$\nx^2 > 1\n$$", "<p>Let $a&lt;b$ and</p>\n<p>$$\nx^2 &gt; 1\n$$</p>"],
    ["wiki links as their display text", "[[Note#Intro]], [[Note|the <note>]] and ![[pic.png]]", "<p>Note &gt; Intro, the &lt;note&gt; and pic.png</p>"],
    ["highlights as mark", "==marked== text", "<p><mark>marked</mark> text</p>"],
    ["no front matter", "---\ntitle: x\n---\n# Head", "<h1>Head</h1>"],
    ["a task with its box", "- [x] done\n- [ ] open", "<ul>\n<li>\n<p>&#9745; done</p>\n</li>\n<li>\n<p>&#9744; open</p>\n</li>\n</ul>"],
    ["an image as its alt text", '![a "b"](x.png)', "<p>a &quot;b&quot;</p>"],
    ["a line break and the quote marks after it as one space", "> a\n> b", "<blockquote>\n<p>a b</p>\n</blockquote>"],
    ["a hard break", "a  \nb", "<p>a<br>\nb</p>"],
    ["an undefined reference as text", "[a][nowhere] and [b]", "<p>[a][nowhere] and [b]</p>"],
  ])("%s", (_name, markdown, expected) => {
    expect(html(markdown)).toBe(expected);
  });

  it.each([
    ["www. gets the secure web scheme", "see www.example.com/a", '<p>see <a href="https://www.example.com/a">www.example.com/a</a></p>'],
    ["an e-mail address gets mailto:", "mail me@example.com", '<p>mail <a href="mailto:me@example.com">me@example.com</a></p>'],
    ["a web address stays as written", "https://example.com", '<p><a href="https://example.com">https://example.com</a></p>'],
    ["another scheme is text", "xmpp:me@example.com", "<p>xmpp:me@example.com</p>"],
  ])("bare URLs: %s", (_name, markdown, expected) => {
    expect(html(markdown)).toBe(expected);
  });

  describe("raw HTML", () => {
    it.each([
      ["a br tag as <br>, other tags as text", "a<br/>b <span>c</span> <foo>", "<p>a<br>b &lt;span&gt;c&lt;/span&gt; &lt;foo&gt;</p>", "<p>a<br/>b <span>c</span> <foo></p>"],
      ["a block holding a div as its text", "<div>\n*x*\n</div>", "<p>&lt;div&gt;\n*x*\n&lt;/div&gt;</p>", "<div>\n*x*\n</div>"],
      ["a block holding allowed elements through the model", '<p align="center" onclick="x()">\n<b style="a">B</b>\n</p>', '<p align="center">\n<b>B</b>\n</p>', '<p align="center" onclick="x()">\n<b style="a">B</b>\n</p>'],
      ["a block that shows nothing as its text", "<p>\n</p>", "<p>&lt;p&gt;\n&lt;/p&gt;</p>", "<p>\n</p>"],
      ["a comment dropped", "<!-- secret -->\n\na <!-- b --> c", "<p>a  c</p>", "<p>a  c</p>"],
    ])("%s", (_name, markdown, off, on) => {
      expect(html(markdown)).toBe(off);
      expect(html(markdown, true)).toBe(on);
    });

    it("converts a paragraph mixing Markdown and tags through the model", () => {
      expect(html('**a** <b onmouseover="x()">b</b> [c](https://c/)')).toBe(
        '<p><strong>a</strong> <b>b</b> <a href="https://c/">c</a></p>',
      );
      expect(html("*<u>a</u>*")).toBe("<p><em><u>a</u></em></p>");
      // A tag the model refuses: the paragraph converts as usual.
      expect(html("**a** <iframe>b</iframe>")).toBe("<p><strong>a</strong> &lt;iframe&gt;b&lt;/iframe&gt;</p>");
    });

    it("gives a raw link the safe-link cleaning and escapes a quote in its URL", () => {
      expect(html('x <a href="java&#x09;script:alert(1)">y</a>')).toBe("<p>x y</p>");
      expect(html("x <a href='http://x/\"onmouseover=\"alert(1)'>y</a>")).toBe(
        '<p>x <a href="http://x/&quot;onmouseover=&quot;alert(1)">y</a></p>',
      );
    });

    it("unwraps a table cell's model from its paragraph", () => {
      expect(html("| a |\n| - |\n| <b>x</b> *y* |")).toBe(
        "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td><b>x</b> <em>y</em></td>\n</tr>\n</tbody>\n</table>",
      );
    });
  });
});
