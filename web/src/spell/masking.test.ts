import { ensureSyntaxTree } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { markdownLanguageSupport } from "../markdown";
import { maskedSpans, maskPatterns, pieceStarts, PIECE_LIMIT } from "./masking";

/** The masked lines of a Markdown text, spaces shown as "·" (as in the expected lines, whose own spaces count the same). */
/** A Markdown state with its whole syntax tree: a loaded machine leaves the first parse partial. */
function markdownState(doc: string): EditorState {
  const state = EditorState.create({ doc, extensions: markdownLanguageSupport() });
  ensureSyntaxTree(state, state.doc.length, 60_000);
  // The next state takes the whole tree.
  return state.update({}).state;
}

function prose(text: string): string[] {
  const state = markdownState(text);
  return maskedSpans(state, 1, state.doc.lines, false).map((span) => span.text.replace(/ /g, "·"));
}

function words(text: string): string[] {
  const state = EditorState.create({ doc: text });
  return maskedSpans(state, 1, state.doc.lines, true).map((span) => span.text.replace(/ /g, "·"));
}

/** The line with each of the parts (found left to right) turned into spaces. */
function hide(line: string, ...parts: string[]): string {
  let out = line;
  let from = 0;
  for (const part of parts) {
    const at = out.indexOf(part, from);
    if (at < 0) throw new Error(`no ${part} in ${line}`);
    out = out.slice(0, at) + " ".repeat(part.length) + out.slice(at + part.length);
    from = at + part.length;
  }
  return out.replace(/ /g, "·");
}

describe("prose masking by the syntax tree", () => {
  it.each([
    ["inline code", "a `recieve` b", ["`recieve`"]],
    ["an inline link keeps its text and hides its address", "see [the tekst](https://x.org/y) now", ["https://x.org/y"]],
    ["an autolink", "at <https://x.org> ok", ["<https://x.org>"]],
    ["a bare web address in prose", "visit https://exmaple.org/foo now", ["https://exmaple.org/foo"]],
    ["inline math", "so $x^2 + y$ is", ["$x^2 + y$"]],
    ["an HTML tag inline", 'a <span class="x">wort</span> b', ['<span class="x">', "</span>"]],
    ["a wikilink without a label", "go [[Some Paage]] on", ["[[Some Paage]]"]],
    ["a wikilink with a label shows only the label", "go [[Target|Shwon]] on", ["[[Target|", "]]"]],
    ["an embed", "![[picture.png]] x", ["![[picture.png]]"]],
    ["hashtags at the start, after a space and after a parenthesis", "#tagg and (#othr) x#not", ["#tagg", "#othr"]],
    ["a heading mark is not a hashtag", "# Titel", []],
  ])("%s", (_name, line, parts) => {
    expect(prose(line)).toEqual([hide(line, ...parts)]);
  });

  it("masks fenced code, front matter, math blocks and link references whole", () => {
    const text = ["---", "titel: x", "---", "", "```", "recieve", "```", "", "$$", "x + y", "$$", "", "[ref]: https://x.org \"Titel\"", "end"].join("\n");
    const masked = prose(text);
    expect(masked.slice(0, 3).every((line) => /^·*$/.test(line))).toBe(true);
    expect(masked.slice(4, 7).every((line) => /^·*$/.test(line))).toBe(true);
    expect(masked.slice(8, 11).every((line) => /^·*$/.test(line))).toBe(true);
    expect(masked[12]).toMatch(/^·*$/);
    expect(masked[13]).toBe("end");
  });

  it("masks an HTML block with a script whole, and only the tags and entities of another", () => {
    expect(prose("<div>\n<script>var teh = 1;</script>\n</div>")).toEqual(["·····", "·".repeat(29), "······"]);
    expect(prose('<div class="a">\nSom&amp;thing\n</div>')).toEqual([hide('<div class="a">', '<div class="a">'), hide("Som&amp;thing", "&amp;"), "······"]);
  });

  it("keeps every line's length, so offsets stay offsets into the line", () => {
    const text = "a `b` [c](d) <e> $f$ #g\n\n| x | `y` |\n| - | - |\n| z | w |";
    const state = markdownState(text);
    for (const span of maskedSpans(state, 1, state.doc.lines, false)) {
      expect(span.text.length).toBe(state.doc.lineAt(span.from).length);
    }
  });
});

describe("plain-text masking by patterns", () => {
  it.each([
    ["a web address followed by a misspelt word", "https://example.org/path wrod", ["https://example.org/path"]],
    ["www without a scheme", "see www.exampel.org ok", ["www.exampel.org"]],
    ["an e-mail address", "mail jon.doe@exmple.com now", ["jon.doe@exmple.com"]],
    ["a path", "open ./src/maen.ts and C:\\Users\\x", ["./src/maen.ts", "C:\\Users\\x"]],
    ["a hashtag", "#todoo later", ["#todoo"]],
    ["Markdown is just text here", "`kode` *x*", []],
  ])("%s", (_name, line, parts) => {
    expect(words(line)).toEqual([hide(line, ...parts)]);
  });

  it("masks patterns of one line without a syntax tree", () => {
    expect(maskPatterns("x https://a.b/c y", true)).toBe("x " + " ".repeat(13) + " y");
    expect(maskPatterns("x https://a.b/c y", false)).toBe("x https://a.b/c y");
  });
});

describe("long lines go in pieces", () => {
  it("cuts a long line just after white space, every piece within the limit, offsets kept", () => {
    const word = "abcdefghi ";
    const line = word.repeat(2_500); // 25,000 units
    const starts = pieceStarts(line);
    expect(starts[0]).toBe(0);
    for (let i = 1; i < starts.length; i++) {
      expect(line[starts[i]! - 1]).toBe(" ");
      expect(starts[i]! - starts[i - 1]!).toBeLessThanOrEqual(PIECE_LIMIT);
    }
    expect(line.length - starts.at(-1)!).toBeLessThanOrEqual(PIECE_LIMIT);
    const state = EditorState.create({ doc: `short\n${line}` });
    const spans = maskedSpans(state, 1, 2, true);
    expect(spans.map((span) => span.from)).toEqual([0, ...starts.map((start) => 6 + start)]);
    expect(spans.slice(1).map((span) => span.text).join("")).toBe(line);
  });

  it("cuts a line without white space at the limit, never inside a surrogate pair", () => {
    const line = "x" + "😀".repeat(PIECE_LIMIT);
    const starts = pieceStarts(line);
    for (const start of starts.slice(1)) {
      const code = line.charCodeAt(start);
      expect(code >= 0xdc00 && code <= 0xdfff).toBe(false);
    }
  });

  it("keeps only the pieces near what shows", () => {
    const line = "wort ".repeat(200_000); // a million units on one line
    const state = EditorState.create({ doc: line });
    const visible = [{ from: 500_000, to: 501_000 }];
    const spans = maskedSpans(state, 1, 1, true, visible);
    expect(spans.length).toBeGreaterThan(0);
    expect(spans.length).toBeLessThanOrEqual(4);
    for (const span of spans) {
      expect(span.from + span.text.length).toBeGreaterThanOrEqual(visible[0]!.from - PIECE_LIMIT);
      expect(span.from).toBeLessThanOrEqual(visible[0]!.to + PIECE_LIMIT);
      expect(span.text).toBe(line.slice(span.from, span.from + span.text.length));
    }
  });
});
