import { describe, expect, it } from "vitest";
import { parseBodyForTests } from "../../tests/parse5_document";
import { htmlToPlainText } from "./html_to_text";

describe("HTML to plain text", () => {
  it.each<[string, string, string]>([
    ["paragraphs and line breaks", "<p>one</p><p>two<br>three</p>", "one\ntwo\nthree"],
    [
      "table cells apart by tabs, rows on lines",
      "<table>\n<tr><td>a</td> <td>b</td></tr>\n<tr><th>c</th><td>d</td></tr></table>",
      "a\tb\nc\td",
    ],
    ["hidden elements leave nothing", "<style>p{}</style><script>x()</script><template>t</template><noscript>n</noscript>text", "text"],
    ["blank lines: white space cleared, at most one empty line", "<div>a</div>  \n\n\n<div> </div>\n\n<div>b</div>", "a\n\nb"],
    ["WebKit's no-break spaces for plain spaces", '<p>a<span class="Apple-converted-space">\u00a0\u00a0</span><b>b</b>\u00a0c</p>', "a  b\u00a0c"],
    ["lists and headings", "<h1>T</h1><ul><li>x</li><li>y</li></ul>", "T\nx\ny"],
  ])("%s", (_name, html, expected) => {
    expect(htmlToPlainText(parseBodyForTests(html))).toBe(expected);
  });
});
