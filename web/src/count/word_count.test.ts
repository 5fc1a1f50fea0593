// Counting words and characters: plain texts, what a reader sees of Markdown, tables, and the
// pieces a large document is counted in.
import { ensureSyntaxTree, language, syntaxTree } from "@codemirror/language";
import { markdown } from "@codemirror/lang-markdown";
import { EditorSelection, EditorState, StateEffect, Text } from "@codemirror/state";
import type { Tree } from "@lezer/common";
import { describe, expect, it } from "vitest";
import { markdownEditorExtension, standaloneParser } from "../markdown";
import { CountJob, CountParse, finishedPart, KeptPieces, PIECE_CHARS, pieceEnd, type CountKind } from "./counter";
import { countText, tableText, visibleMarkdown } from "./word_count";

describe("counting a text", () => {
  it.each([
    ["two words, three spaces between", "one   two", { words: 2, chars: 7, charsNoSpaces: 6 }],
    ["four Han characters and an English word", "漢字漢字 word", { words: 5, chars: 9, charsNoSpaces: 8 }],
    ["Han glued to a word counts both", "漢字abc", { words: 3, chars: 5, charsNoSpaces: 5 }],
    ["a word glued to Han counts both", "abc漢字", { words: 3, chars: 5, charsNoSpaces: 5 }],
    ["letters beyond ASCII", "Straße ñ", { words: 2, chars: 8, charsNoSpaces: 7 }],
    ["kana count per character", "ひらがな カタカナ", { words: 8, chars: 9, charsNoSpaces: 8 }],
    ["punctuation only: no word, its characters count", "-- !!", { words: 0, chars: 5, charsNoSpaces: 4 }],
    ["line breaks and spaces at line ends do not count", "a b  \n  c\n\n", { words: 3, chars: 4, charsNoSpaces: 3 }],
    ["a character outside the basic plane is one", "😀x y", { words: 2, chars: 4, charsNoSpaces: 3 }],
    ["an empty text", "", { words: 0, chars: 0, charsNoSpaces: 0 }],
  ])("%s", (_name, text, counts) => {
    expect(countText(text)).toEqual(counts);
  });
});

function markdownState(doc: string, selection?: EditorSelection): EditorState {
  return EditorState.create({ doc, ...(selection && { selection }), extensions: markdownEditorExtension() });
}

function visible(doc: string, from = 0, to = doc.length): string {
  return visibleMarkdown((a, b) => doc.slice(a, b), standaloneParser.parse(doc), from, to);
}

describe("what a reader sees of Markdown", () => {
  it.each([
    ["bold without its asterisks", "a **bold** word", 3],
    ["a link counts its label, not its URL", "see [the docs](https://example.org/a-b-c) now", 4],
    ["an image counts nothing", "![alt text here](x.png) one", 1],
    ["front matter counts nothing", "---\ntitle: A B C\n---\nbody text", 2],
    ["a heading mark and list marks", "# Title\n\n- one\n- [ ] two", 3],
    ["math counts nothing", "sum $x + y$ done\n\n$$\na + b\n$$", 2],
    ["a wiki link counts its display text", "go to [[Page|the page]] now", 5],
    ["a callout head is dropped", "> [!note]+ Heads up\n> body", 3],
    ["an HTML block loses its tags", "<div>\n<b>two</b><i>words</i>\n</div>", 2],
    ["a table counts its cells", "| a | b |\n| --- | --- |\n| c d | e |", 5],
    ["an escape loses its backslash", "\\*not\\* emphasis", 2],
    ["a bare URL counts", "visit https://example.org", 2],
  ])("%s", (_name, doc, words) => {
    expect(countText(visible(doc)).words).toBe(words);
  });

  it("drops marks exactly, and counts the part of a range", () => {
    expect(countText(visible("**bold**"))).toEqual({ words: 1, chars: 4, charsNoSpaces: 4 });
    expect(visible("a **bold** word", 4, 8)).toBe("bold".slice(0, 4));
    expect(visible("~~gone~~ ==hi== `code`")).toBe("gone hi code");
  });

  it("joins table cells by spaces and rows by line breaks", () => {
    expect(tableText([["a", "b c"], ["", "d"]])).toBe("a b c\n d");
    expect(countText(tableText([["a", "b c"], ["", "d"]]))).toEqual({ words: 4, chars: 6, charsNoSpaces: 4 });
  });
});

function runJob(state: EditorState, kind: CountKind, known: ReturnType<typeof countText> | null = null) {
  const tree = kind === "markdown" ? ensureSyntaxTree(state, state.doc.length, 5000) : null;
  const job = new CountJob(state, kind, known, tree, kind === "table" ? (text) => text.split("\n").map((l) => l.split(",")) : null);
  while (!job.done) job.step();
  return job;
}

describe("counting in pieces", () => {
  it("ends a piece at a line end, or at white space when the line runs far on", () => {
    const lines = Text.of(Array.from({ length: 3000 }, () => "word ".repeat(10).trim()));
    const end = pieceEnd(lines, 0, lines.length);
    expect(end.midLine).toBe(false);
    expect(lines.lineAt(end.end).to).toBe(end.end);
    expect(end.end).toBeGreaterThanOrEqual(PIECE_CHARS);

    const single = Text.of(["ab ".repeat(100_000)]);
    const cut = pieceEnd(single, 0, single.length);
    expect(cut.midLine).toBe(true);
    expect(cut.end).toBeLessThan(PIECE_CHARS + 3);
    expect(single.sliceString(cut.end, cut.end + 1)).toBe(" ");
  });

  it("counts a single long line cut into pieces as one text", () => {
    const text = "ab  ".repeat(60_000) + "end";
    const job = runJob(EditorState.create({ doc: text }), "plain");
    expect(job.pieces).toBeGreaterThan(2);
    expect(job.total).toEqual(countText(text));
  });

  it("counts the selection ranges in order, and only them when the total is known", () => {
    const doc = "one two three\nfour five";
    const selection = EditorSelection.create([EditorSelection.range(0, 7), EditorSelection.range(14, 18), EditorSelection.cursor(20)]);
    const state = EditorState.create({ doc, selection, extensions: EditorState.allowMultipleSelections.of(true) });
    const first = runJob(state, "plain");
    expect(first.total).toEqual(countText(doc));
    expect(first.selection).toEqual({ words: 3, chars: 11, charsNoSpaces: 10 });
    const again = runJob(state, "plain", first.total);
    expect(again.pieces).toBe(2);
    expect(runJob(EditorState.create({ doc }), "plain", first.total).selection).toBeNull();
  });

  it("counts Markdown without its marks and tables by their cells", () => {
    const state = markdownState("# Hi **there**\n\n[link](https://a.example/b)", EditorSelection.single(2, 14));
    const job = runJob(state, "markdown");
    expect(job.total?.words).toBe(3);
    expect(job.selection?.words).toBe(2);
    const table = runJob(EditorState.create({ doc: "a,b\nc d,e", selection: EditorSelection.single(0, 3) }), "table");
    expect(table.total).toEqual(countText("a b\nc d e"));
    expect(table.selection).toBeNull();
  });
});

describe("the counter's own Markdown parse", () => {
  const section = (n: number) =>
    `# Part ${n}\n\nSome **bold** words and a [link](https://a.example/${n}), \`code\` and ~~struck~~ text.\n\n> [!note] A callout\n> quoted *text*\n\n- [ ] a task\n\n\`\`\`\nfenced **not bold**\n\`\`\`\n\n`;
  const doc = Array.from({ length: 400 }, (_, n) => section(n)).join("");

  function countWith(state: EditorState, tree: ReturnType<CountParse["partial"]>) {
    const job = new CountJob(state, "markdown", null, tree, null);
    while (!job.done) job.step();
    return job.total;
  }

  it("counts as the whole tree does through edits, in slices, and leaves the editor's parse alone", () => {
    let state = EditorState.create({ doc, extensions: markdownEditorExtension() });
    const parse = new CountParse();
    const edits = [
      { from: 0, insert: "**" },
      { from: doc.length >> 1, insert: "\n```\n" },
      { from: 10, to: 400, insert: "" },
      { from: doc.length >> 2, insert: " more words" },
    ];
    for (const edit of [null, ...edits]) {
      if (edit) {
        const transaction = state.update({ changes: edit });
        parse.edited(transaction.changes);
        state = transaction.state;
      }
      const editorTree = syntaxTree(state);
      // A slice at a time, a part of the tree taken now and then, as the counter does.
      let tree = parse.work(state, 1);
      for (let slice = 0; !tree; slice++) {
        if (slice % 3 === 2) {
          parse.partial(state);
          expect(parse.reached).toBeLessThan(state.doc.length);
        }
        tree = parse.work(state, 1);
      }
      expect(syntaxTree(state)).toBe(editorTree);
      expect(countWith(state, tree)).toEqual(countWith(state, ensureSyntaxTree(state, state.doc.length, 60_000)!));
    }
  });

  it("recounts over a growing tree only the pieces its parse reached since, to the whole tree's total", () => {
    const big = Array.from({ length: 4000 }, (_, n) => section(n)).join("");
    const state = EditorState.create({ doc: big, extensions: markdownEditorExtension() });
    const parse = new CountParse();
    const kept = new KeptPieces();
    const parser = state.facet(language)!.parser;
    let counted = 0;
    let recounts = 0;
    let tree: Tree | null = null;
    // As the counter does after a partly parsed tree: more parse, then the total again.
    let reached = 0;
    while (!(tree = parse.work(state, 0))) {
      const partial = parse.partial(state);
      if (parse.reached === reached) continue;
      reached = parse.reached;
      kept.use(state.doc, parser, partial, finishedPart(partial, parse.reached));
      const job = new CountJob(state, "markdown", null, partial, null, kept);
      while (!job.done) job.step();
      // What the same tree counts without anything kept.
      expect(job.total).toEqual(countWith(state, partial));
      counted += job.pieces;
      recounts += 1;
    }
    kept.use(state.doc, parser, tree, state.doc.length);
    const last = new CountJob(state, "markdown", null, tree, null, kept);
    while (!last.done) last.step();
    expect(last.total).toEqual(countWith(state, ensureSyntaxTree(state, state.doc.length, 60_000)!));
    counted += last.pieces;
    const pieces = new CountJob(state, "plain", null, null, null);
    while (!pieces.done) pieces.step();
    expect(recounts).toBeGreaterThan(3);
    // Every recount would count all pieces again; kept, they add up to one count and the few
    // pieces about the end of each stage's tree.
    expect(counted).toBeLessThan(pieces.pieces + 3 * (recounts + 1));
  });

  it("goes on where an earlier slice stopped, its tree so far growing a stage at a time to a line end", () => {
    const state = EditorState.create({ doc, extensions: markdownEditorExtension() });
    const parse = new CountParse();
    const reached: number[] = [];
    let tree = null;
    while (!(tree = parse.work(state, 0))) {
      parse.partial(state);
      if (parse.reached > (reached.at(-1) ?? 0)) reached.push(parse.reached);
    }
    expect(tree.length).toBe(doc.length);
    expect(reached.length).toBeGreaterThan(0);
    for (const end of reached) expect(state.doc.lineAt(end).to).toBe(end);
    expect(parse.work(state, 0)).toBe(tree);

    // The language set anew: its parser starts over instead of handing back the old one's tree.
    const other = state.update({ effects: StateEffect.reconfigure.of(markdown()) }).state;
    const struck = (whole: Tree) => {
      let found = false;
      whole.iterate({ enter: (node) => void (found ||= node.name === "Strikethrough") });
      return found;
    };
    expect(struck(tree)).toBe(true);
    expect(struck(parse.work(other, 60_000)!)).toBe(struck(ensureSyntaxTree(other, other.doc.length, 60_000)!));
  });
});
