import { describe, expect, it } from "vitest";
import { parseBodyForTests } from "../../tests/parse5_document";
import { htmlToMarkdown } from "./html_to_markdown";

const markdown = (html: string) => htmlToMarkdown(parseBodyForTests(html));

describe("HTML to Markdown", () => {
  it.each<[string, string, string | null]>([
    ["plain paragraphs have no formatting", "<p>One  line</p><p>Another</p>", null],
    ["a medium weight is no formatting", '<p><span style="font-weight: 500">x</span></p>', null],
    ["nothing at all", "", null],
    ["only a skipped element's text", "<b><script>x</script></b>", null],
    [
      "a word processor's bold and italic spans, spaces outside the marks",
      '<p><span style="font-weight:700">bold </span>and<span style="font-style: italic"> italic</span> end</p>',
      "**bold** and *italic* end",
    ],
    [
      "a bold wrapper styled back to normal weight around whole paragraphs",
      '<b style="font-weight:normal" id="docs-internal-guid-1"><p><span style="font-weight:700">Bold</span> text</p><p>Second</p></b>',
      "**Bold** text\n\nSecond",
    ],
    [
      "WebKit's sanitised paste: computed styles inlined, plain spaces as no-break spaces of their own",
      '<p style="color: rgb(0, 0, 0); font-style: normal; font-weight: 400; text-decoration: none;">Some' +
        '<span class="Apple-converted-space">\u00a0</span><span style="font-weight: 700;">bold</span>' +
        '<span class="Apple-converted-space">\u00a0</span>words\u00a0kept</p><table style="font-weight: 400;"><tbody>' +
        "<tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></tbody></table>",
      "Some **bold** words\u00a0kept\n\n| A | B |\n| --- | --- |\n| 1 | 2 |",
    ],
    ["bold inside bold is not marked again", "<b>a <strong>b</strong></b> c", "**a b** c"],
    ["a bold element styled to a normal weight", '<b style="font-weight: 400">plain</b> <i>it</i>', "plain *it*"],
    ["struck by a style, marked and deleted", '<span style="text-decoration: line-through">s</span> <mark>m</mark> <del>d</del>', "~~s~~ ==m== ~~d~~"],
    ["all four marks, from the inside", "<b><i><s><mark>x</mark></s></i></b>", "***~~==x==~~***"],
    ["white space alone is never wrapped", "<b> </b>a<i></i>", "a"],
    ["a safe link", '<a href="https://example.org/a">the label</a>', "[the label](https://example.org/a)"],
    ["a link's spaces stay outside its brackets", 'see<a href="https://x.org/"> here </a>now', "see [here](https://x.org/) now"],
    ["a javascript link keeps only its label", '<a href="javascript:alert(1)">label</a>', "label"],
    ["a relative link keeps only its label", '<a href="/page">label</a>', "label"],
    ["a mail link", '<a href="mailto:a@b.org">mail</a>', "[mail](mailto:a@b.org)"],
    [
      "a destination with blanks or brackets goes in angle brackets",
      '<a href="https://x.org/a (b)<c>">x</a>',
      "[x](<https://x.org/a (b)%3Cc%3E>)",
    ],
    ["a web image", '<img src="https://x.org/i.png" alt="a  cat">', "![a cat](https://x.org/i.png)"],
    ["an image of another source is its alt text", '<img src="data:image/png;base64,AA" alt="a*b">', "a\\*b"],
    [
      "text escapes",
      "<b>x</b> a*b [c] &lt;d> \\ `t` snake_case _x_ ~~s~~ ==m== 1_000",
      "**x** a\\*b \\[c\\] \\<d> \\\\ \\`t\\` snake_case \\_x\\_ \\~\\~s\\~\\~ \\=\\=m\\=\\= 1_000",
    ],
    ["a number and a full stop at a line start", "<p>1. Not a list</p><b>x</b>", "1\\. Not a list\n\n**x**"],
    ["a number and a parenthesis at a line start", "<p>12) Not</p><hr>", "12\\) Not\n\n---"],
    [
      "line starts that Markdown would read as blocks",
      "<b>x</b><br># h<br>- i<br>+ j<br>&gt; q<br>-x<br>--",
      "**x**\\\n\\# h\\\n\\- i\\\n\\+ j\\\n\\> q\\\n-x\\\n\\--",
    ],
    [
      "hard breaks: one empty line at most, none at the ends",
      "<p><br><b>a</b><br><br><br><br>b<br></p>",
      "**a**\\\n\\\nb",
    ],
    ["headings, a line break inside one as a space", "<h1>Title</h1><h3>Sub<br>title</h3><h2> </h2>", "# Title\n\n### Sub title"],
    [
      "a quote of two paragraphs",
      "<blockquote><p>one</p><p>two</p></blockquote>",
      "> one\n>\n> two",
    ],
    [
      "a code block with its language and a longer fence",
      '<pre class="x"><code class="language-js">let a = "```";\n\n\n\nb();\n</code></pre>',
      '````js\nlet a = "```";\n\n\n\nb();\n````',
    ],
    ["a code block's language from lang-", '<pre class="lang-py">x = 1</pre>', "```py\nx = 1\n```"],
    [
      "inline code: the fence outgrows the text's backticks",
      "<code>a`b</code> <kbd>`k</kbd> <code> </code><code></code>",
      "``a`b`` `` `k `` ` `",
    ],
    [
      "lists: a start number, nested lists, task items, later lines indented",
      '<ol start="3"><li>three</li><li><p>four</p><p>more</p><ul><li><input type="checkbox" checked> done</li>' +
        '<li><input type="checkbox"> open</li></ul></li></ol>',
      "3. three\n4. four\n   more\n   - [x] done\n   - [ ] open",
    ],
    ["a list standing directly in a list", "<ul><li>a</li><ul><li>b</li></ul><li>c</li></ul>", "- a\n  - b\n- c"],
    [
      "a table: the header, a delimiter row, pipes escaped, short rows filled",
      "<table><thead><tr><th>A</th><th>B</th><th>C</th></tr></thead><tbody>" +
        "<tr><td><b>1</b></td><td>a|b</td><td>x<br>y</td></tr><tr><td>2</td></tr><tr><td>3</td><td></td><td>z</td></tr></tbody></table>",
      "| A | B | C |\n| --- | --- | --- |\n| **1** | a\\|b | x y |\n| 2 |  |  |\n| 3 |  | z |",
    ],
    [
      "a table with a merged cell is lines of its cells",
      '<table><tr><td colspan="2">Head</td></tr><tr><td>a</td><td></td></tr><tr><td>b</td><td>c</td></tr></table>',
      "Head\na\nb c",
    ],
    [
      "a table holding a list is lines of its cells",
      "<table><tr><td>a</td><td><ul><li>x</li><li>y</li></ul></td></tr></table>",
      "a x y",
    ],
    [
      "a nested table's rows stay in their own cell",
      "<table><tr><td>1</td><td><table><tr><td>in</td></tr></table></td></tr><tr><td>2</td><td>3</td></tr></table>",
      "1 in\n2 3",
    ],
    ["a spreadsheet's single cell is text", "<table><tr><td>only *one*</td></tr></table>", "only \\*one\\*"],
    [
      "skipped elements leave nothing",
      '<p><b>kept</b><script>bad()</script><style>p{}</style><iframe src="x">f</iframe><svg><a href="https://x.org">s</a></svg>' +
        "<button>btn</button><select><option>o</option></select></p>",
      "**kept**",
    ],
    [
      "inline content before and after blocks makes paragraphs",
      "<div>before <b>bold</b><p>inside</p>after</div>",
      "before **bold**\n\ninside\n\nafter",
    ],
    ["a block inside inline content is padded", "<h2>a<div>b</div></h2>", "## a b"],
  ])("%s", (_name, html, expected) => {
    expect(markdown(html)).toBe(expected);
  });
});
