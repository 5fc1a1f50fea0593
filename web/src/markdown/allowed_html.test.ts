import { describe, expect, it } from "vitest";
import { parseFragmentForTests } from "../../tests/parse5_fragment";
import { htmlModel, modelShowsSomething, serialiseModel, type ModelContext } from "./allowed_html";

/** Local media resolves to a visible stand-in, so the tests see which sources reached it. */
const context: ModelContext = { resolveMedia: (source) => `local:${source}` };
const model = (html: string) => htmlModel(parseFragmentForTests(html), context);

describe("the allowed model", () => {
  it("makes a centered paragraph holding one image of width 120 a centered image item", () => {
    expect(model('<p align="Center"><img src="pics/a.png" width="120" alt="A"></p>')).toEqual([
      {
        kind: "el",
        tag: "p",
        center: true,
        children: [{ kind: "image", light: "local:pics/a.png", dark: "local:pics/a.png", alt: "A", width: "120", height: null }],
      },
    ]);
  });

  it.each([
    ["a width of six digits", '<img src="a.png" width="123456" height="99999">', { width: null, height: "99999" }],
    ["a size that is no number", '<img src="a.png" width="12px" height="-1">', { width: null, height: null }],
  ])("drops %s", (_name, html, size) => {
    expect(model(html)).toEqual([{ kind: "image", light: "local:a.png", dark: "local:a.png", alt: "", ...size }]);
  });

  it.each([
    ["a web image as written", "https://x/a.png", "https://x/a.png"],
    ["a data image as written", "data:image/png;base64,AAAA", "data:image/png;base64,AAAA"],
    ["a file URL through local media", "file:///pics/a.png", "local:file:///pics/a.png"],
    ["no script URL", "javascript:alert(1)", null],
    ["no data URL of another type", "data:text/html,x", null],
    ["no other scheme", "ftp://x/a.png", null],
    ["no empty source", " ", null],
  ])("takes %s", (_name, src, expected) => {
    expect(model(`<img src="${src}">`)).toEqual([{ kind: "image", light: expected, dark: expected, alt: "", width: null, height: null }]);
  });

  it("takes a picture's light and dark sources, the img as fallback", () => {
    const html =
      "<picture><!-- c -->\n" +
      '<source media="( prefers-color-scheme : dark )" srcset="dark.png 2x, other.png,">' +
      '<source media="(prefers-color-scheme: light)" srcset="light.png,,">' +
      '<img src="fallback.png" alt="Logo" height="40"></picture>';
    expect(model(html)).toEqual([
      { kind: "image", light: "local:light.png", dark: "local:dark.png", alt: "Logo", width: null, height: "40" },
    ]);
    expect(model('<picture><source media="(prefers-color-scheme: dark)" srcset="d.png"><img src="f.png"></picture>')).toEqual([
      { kind: "image", light: "local:f.png", dark: "local:d.png", alt: "", width: null, height: null },
    ]);
  });

  it.each([
    ["a div", "<div>x</div>"],
    ["an element nested deep", "<p><b><iframe></iframe></b></p>"],
    ["svg", "<svg><script>alert(1)</script></svg>"],
    ["a script", "<b>x</b><script>alert(1)</script>"],
    ["a picture source for another query", '<picture><source media="(min-width: 600px)" srcset="a.png"><img src="b.png"></picture>'],
    ["a picture with text", "<picture>x<img src=a.png></picture>"],
    ["a picture with two images", "<picture><img src=a.png><img src=b.png></picture>"],
  ])("rejects a fragment holding %s", (_name, html) => {
    expect(model(html)).toBeNull();
  });

  it.each([
    ["a web address", '<a href=" https://x/ ">x</a>', { kind: "url", target: "https://x/" }],
    ["an anchor", '<a href="#part">x</a>', { kind: "anchor", target: "part" }],
    ["a file with a space", '<a href="my notes.md">x</a>', { kind: "file", target: "my notes.md" }],
    ["a script URL split by a tab", '<a href="java&#x09;script:alert(1)">x</a>', null],
    ["a script URL split by a line break", '<a href="java\nscript:alert(1)">x</a>', null],
    ["a script URL in capitals", '<a href="JAVASCRIPT:alert(1)">x</a>', null],
    ["no href", "<a>x</a>", null],
  ])("links %s", (_name, html, link) => {
    expect(model(html)).toEqual([{ kind: "el", tag: "a", link, children: [{ kind: "text", text: "x" }] }]);
  });

  it("skips comments and keeps no attribute of an allowed element", () => {
    expect(model('<!-- c --><b onclick="alert(1)" style="color:red">x</b>')).toEqual([
      { kind: "el", tag: "b", children: [{ kind: "text", text: "x" }] },
    ]);
  });

  it.each([
    ["non-blank text", "<b> x </b>", true],
    ["an image", "<img>", true],
    ["a rule", "<hr>", true],
    ["a line break", "<span><br></span>", true],
    ["blank text only", "<b> </b>\n<i></i>", false],
  ])("shows something with %s: %s", (_name, html, shows) => {
    expect(modelShowsSomething(model(html)!)).toBe(shows);
  });
});

describe("the model as HTML", () => {
  it.each([
    ["text escaped, quotes too", '<b>a &amp; "b" &lt;c&gt;</b>', "<b>a &amp; &quot;b&quot; &lt;c&gt;</b>"],
    ["an image as its alt text", '<p><img src="a.png" alt="<A & B>"></p>', "<p>&lt;A &amp; B&gt;</p>"],
    ["a link to a web address", '<a href="https://x/?a=1&amp;b=2">x</a>', '<a href="https://x/?a=1&amp;b=2">x</a>'],
    ["a link to a file as its content", '<a href="notes.md">x</a>', "x"],
    ["a quote in a safe URL escaped", "<a href='http://x/\"onmouseover=\"alert(1)'>x</a>", '<a href="http://x/&quot;onmouseover=&quot;alert(1)">x</a>'],
    ["line breaks and rules empty", "a<br/>b<hr>", "a<br>b<hr>"],
    ["a centered paragraph", '<p align="center">x</p><p align="left">y</p>', '<p align="center">x</p><p>y</p>'],
  ])("%s", (_name, html, expected) => {
    expect(serialiseModel(model(html)!)).toBe(expected);
  });
});
