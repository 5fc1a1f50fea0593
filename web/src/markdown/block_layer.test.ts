// The block layer over editor states (no view): which blocks become widgets, what a selection
// change redraws and what it costs, and the widgets kept past a partly parsed tree.
import { ensureSyntaxTree, Language, LanguageSupport, syntaxTree } from "@codemirror/language";
import { EditorState, type Extension } from "@codemirror/state";
import { Parser, type Input, type PartialParse, type TreeFragment } from "@lezer/common";
import { describe, expect, it, onTestFinished, vi } from "vitest";
import { blockDecorations, blockLayer, blockLayerWork, tableBlocks } from "./block_layer";
import { markdownLanguageSupport } from "./editor_language";
import { previewFields, setPreviewFocus, toggleFold } from "./preview_state";
import { WidgetType } from "@codemirror/view";

/** How far the test's parser may parse (lets a test hold the tree partial). */
const parseLimit = { value: Infinity };

/** The dialect's parser, stopped at the limit whatever the editor asks. */
class LimitedParser extends Parser {
  constructor(private readonly inner: Parser) {
    super();
  }

  override createParse(input: Input, fragments: readonly TreeFragment[], ranges: readonly { from: number; to: number }[]): PartialParse {
    // A held parse reuses nothing: reused blocks would carry it past the limit.
    const limited = parseLimit.value < input.length;
    const parse = this.inner.createParse(input, limited ? [] : fragments, ranges);
    if (limited) parse.stopAt(parseLimit.value);
    return {
      advance: () => parse.advance(),
      get parsedPos() {
        return parse.parsedPos;
      },
      get stoppedAt() {
        return parse.stoppedAt;
      },
      stopAt: (pos: number) => {
        if (parse.stoppedAt === null || pos < parse.stoppedAt) parse.stopAt(pos);
      },
    };
  }
}

function language(): Extension {
  const support = markdownLanguageSupport();
  return new LanguageSupport(new Language(support.language.data, new LimitedParser(support.language.parser), [], "markdown"), support.support);
}

function stateOf(doc: string, extra: Extension = []): EditorState {
  parseLimit.value = Infinity;
  const state = EditorState.create({ doc, extensions: [language(), previewFields(), blockLayer, extra] });
  ensureSyntaxTree(state, state.doc.length, 60_000);
  // The next state takes the whole tree.
  return state.update({}).state;
}

/** The block widgets: kind (class name), where they stand and whether they replace. */
function widgets(state: EditorState): string[] {
  const found: string[] = [];
  blockDecorations(state).between(0, state.doc.length, (from, to, deco) => {
    const widget = deco.spec.widget as object | undefined;
    const index = widget instanceof Grid ? `#${widget.index}` : "";
    found.push(`${widget?.constructor.name ?? "?"}${index} ${from}-${to}`);
  });
  return found;
}

/** A table widget as the table blocks would give one. */
class Grid extends WidgetType {
  constructor(readonly index: number) {
    super();
  }
  override eq(other: Grid): boolean {
    return other.index === this.index;
  }
  toDOM(): HTMLElement {
    throw new Error("not drawn here");
  }
}

const focused = (state: EditorState, anchor: number) =>
  state.update({ effects: setPreviewFocus.of(true), selection: { anchor } }).state;

describe("block widgets", () => {
  const DOC = [
    "---", //          0
    "title: x", //     4
    "---", //          13
    "$$", //           17
    "a^2", //          20
    "$$", //           24
    "", //             27
    "> [!note]-", //   28
    "> body", //       39
    "", //             46
    "Text ![p](p.png) item", // 47
  ].join("\n");

  it("replaces untouched blocks and shows the source with a preview under the caret", () => {
    const state = stateOf(DOC);
    expect(widgets(state)).toEqual([
      "PropertiesWidget 0-16",
      "DisplayMathWidget 17-26",
      "HiddenBlockWidget 39-45",
    ]);
    expect(widgets(focused(state, 20))).toEqual(["PropertiesWidget 0-16", "DisplayMathWidget 26-26", "HiddenBlockWidget 39-45"]);
    // An image in a paragraph shows below its line while its source is edited.
    expect(widgets(focused(state, 55)).at(-1)).toBe("ImageWidget 68-68");
    expect(widgets(focused(state, 48))).not.toContain("ImageWidget 68-68");
    // A folded callout opens when its fold is flipped or its body is touched.
    expect(widgets(state.update({ effects: toggleFold.of(28) }).state)).not.toContain("HiddenBlockWidget 39-45");
    expect(widgets(focused(state, 42))).not.toContain("HiddenBlockWidget 39-45");
  });

  it("does not walk the document again for a selection change", () => {
    const paragraph = "Words and more words in a paragraph of the long document.\n\n";
    const doc = `$$\nx\n$$\n\n${paragraph.repeat(Math.ceil(1_000_000 / paragraph.length))}$$\ny\n$$\n`;
    let state = focused(stateOf(doc), 0);
    const visited = blockLayerWork.visited;
    for (const anchor of [5, 200, 800_000, state.doc.length - 3]) state = state.update({ selection: { anchor } }).state;
    expect(blockLayerWork.visited).toBe(visited);
    // The first math block renders again, the last shows its source.
    expect(widgets(state).map((w) => w.split(" ")[0])).toEqual(["DisplayMathWidget", "DisplayMathWidget"]);
    expect(widgets(state)[1]).toBe(`DisplayMathWidget ${state.doc.length - 1}-${state.doc.length - 1}`);
  });

  it("walks only the blocks around an edit, and ends where a full walk ends, edit after edit", () => {
    const paragraph = "Words and more words in a paragraph of the long document.\n\n";
    const big = stateOf(`$$\nx\n$$\n\n${paragraph.repeat(20_000)}$$\ny\n$$\n`);
    const visited = blockLayerWork.visited;
    const typed = big.update({ changes: { from: 600_000, insert: "typed " } }).state;
    expect(blockLayerWork.visited - visited).toBeLessThan(10);
    expect(widgets(typed)).toEqual(widgets(stateOf(typed.doc.toString())));

    // Random edits with the pieces that change blocks most, against a fresh walk each time.
    const pieces = ["$$\n", "$$", "\n", "\n\n", "```\n", "> [!note]-\n> x\n", "| a |\n| - |\n", "---\n", "<b>x</b>", "![p](p.png)", "text ", "# ", "- "];
    let seed = 7;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const provider = tableBlocks.of({
      widget: (_state, _from, _to, index) => new Grid(index),
      inSource: () => false,
      sourceState: () => null,
    });
    let state = stateOf(["---", "a: 1", "---", "Intro", "", "$$", "x", "$$", "", "| h |", "| - |", "", "> [!tip]-", "> body", "", "end"].join("\n"), provider);
    for (let step = 0; step < 150; step++) {
      const length = state.doc.length;
      const from = random(length + 1);
      const to = random(3) === 0 ? Math.min(length, from + random(12)) : from;
      state = state.update({ changes: { from, to, insert: random(4) === 0 ? "" : pieces[random(pieces.length)]! } }).state;
      // An edit's parse has a time budget that a stalled process can overrun; a view's parse
      // worker then hands over the rest of the tree in a transaction of its own, as here.
      ensureSyntaxTree(state, state.doc.length, 60_000);
      state = state.update({}).state;
      expect(widgets(state), `after step ${step}: ${JSON.stringify(state.doc.toString())}`).toEqual(widgets(stateOf(state.doc.toString(), provider)));
    }
  });

  it("draws what a fresh walk draws when edits and a moving caret come together, edit after edit", () => {
    // The blocks an edit did not reach keep their decorations; the caret that the same
    // transaction moves far away (or that the edit carries along) still shows their source.
    const before = focused(stateOf("Intro\n\n$$\nx\n$$\n\nend"), 10);
    expect(widgets(before)).toEqual(["DisplayMathWidget 14-14"]);
    const moved = before.update({ changes: { from: 0, insert: "A longer first line. ".repeat(10) }, selection: { anchor: 0 } }).state;
    expect(widgets(moved)).toEqual(["DisplayMathWidget 217-224"]);

    const pieces = ["$$\n", "$$", "\n", "\n\n", "> [!note]-\n> x\n", "| a |\n| - |\n", "![p](p.png)", "text ", "- "];
    let seed = Number(process.env.SEED2 ?? 11);
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const provider = tableBlocks.of({
      widget: (_state, _from, _to, index) => new Grid(index),
      inSource: () => false,
      sourceState: () => null,
    });
    const section = ["$$", "x", "$$", "", "| h |", "| - |", "", "> [!tip]-", "> body", "", "Text ![p](p.png)", "", "- item", "", ""].join("\n");
    let state = focused(stateOf(section.repeat(6), provider), 0);
    for (let step = 0; step < 150; step++) {
      const length = state.doc.length;
      const from = random(length + 1);
      const to = random(3) === 0 ? Math.min(length, from + random(12)) : from;
      const insert = random(4) === 0 ? "" : pieces[random(pieces.length)]!;
      const newLength = length - (to - from) + insert.length;
      const selection = random(2) === 0 ? { anchor: random(newLength + 1) } : undefined;
      state = state.update({ changes: { from, to, insert }, selection }).state;
      ensureSyntaxTree(state, state.doc.length, 60_000);
      state = state.update({}).state;
      const fresh = stateOf(state.doc.toString(), provider).update({ effects: setPreviewFocus.of(true), selection: state.selection }).state;
      expect(widgets(state), `after step ${step}: ${JSON.stringify(state.doc.toString())}`).toEqual(widgets(fresh));
    }
  });

  it("takes the rest of the tree after edits made while it covered part of the text, without walking it all", () => {
    const paragraph = "Words and more words in a paragraph of the long document.\n\n";
    const full = stateOf(`$$\nx\n$$\n\n${paragraph.repeat(20_000)}| h |\n| - |\n\n$$\ny\n$$\n`);
    parseLimit.value = 300;
    let state = full.update({ changes: { from: 0, insert: "New " } }).state;
    state = state.update({ changes: { from: 100, insert: "more " } }).state;
    expect(syntaxTree(state).length).toBeLessThan(state.doc.length);
    parseLimit.value = Infinity;
    ensureSyntaxTree(state, state.doc.length, 60_000);
    const visited = blockLayerWork.visited;
    state = state.update({}).state;
    expect(blockLayerWork.visited - visited).toBeLessThan(10);
    expect(widgets(state)).toEqual(widgets(stateOf(state.doc.toString())));

    // Random edits, some while the tree stops short, each time the tree is whole again against a
    // fresh walk.
    const provider = tableBlocks.of({
      widget: (_state, _from, _to, index) => new Grid(index),
      inSource: () => false,
      sourceState: () => null,
    });
    const pieces = ["$$\n", "\n\n", "> [!note]-\n> x\n", "| a |\n| - |\n", "![p](p.png)", "text ", "- "];
    let seed = Number(process.env.SEED ?? 5);
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const section = ["$$", "x", "$$", "", "| h |", "| - |", "", "> [!tip]-", "> body", "", "Text ![p](p.png)", "", ""].join("\n");
    state = focused(stateOf(section.repeat(20), provider), 0);
    for (let step = 0; step < 120; step++) {
      if (random(3) === 0) parseLimit.value = random(state.doc.length);
      const from = random(state.doc.length + 1);
      const insert = pieces[random(pieces.length)]!;
      const selection = random(2) === 0 ? { anchor: Math.min(from + insert.length, random(state.doc.length)) } : undefined;
      state = state.update({ changes: { from, insert }, selection }).state;
      if (random(3) !== 0) continue;
      parseLimit.value = Infinity;
      ensureSyntaxTree(state, state.doc.length, 60_000);
      state = state.update({}).state;
      const fresh = stateOf(state.doc.toString(), provider).update({ effects: setPreviewFocus.of(true), selection: state.selection }).state;
      expect(widgets(state), `after step ${step}: ${JSON.stringify(state.doc.toString())}`).toEqual(widgets(fresh));
    }
  });

  it("walks only the blocks around each keystroke while the tree covers part of the text", () => {
    // As in a long document whose parse has never reached its end: no whole tree to go by. The
    // clock stands still, so each keystroke's parse reaches the limit however busy the machine.
    vi.useFakeTimers({ toFake: ["Date", "performance"] });
    onTestFinished(() => {
      vi.useRealTimers();
    });
    const paragraph = "Words and more words in a paragraph of the long document.\n\n";
    const filler = paragraph.repeat(1000);
    const doc = `$$\nx\n$$\n\n${filler}$$\ny\n$$\n\n${filler}$$\nz\n$$\n`;
    parseLimit.value = filler.length + 2000;
    let state = EditorState.create({ doc, extensions: [language(), previewFields(), blockLayer] });
    ensureSyntaxTree(state, parseLimit.value, 60_000);
    state = state.update({}).state;
    expect(syntaxTree(state).length).toBeLessThan(state.doc.length);
    const visited = blockLayerWork.visited;
    for (let i = 0; i < 5; i++) state = state.update({ changes: { from: 30_000 + i, insert: "x" } }).state;
    expect(blockLayerWork.visited - visited).toBeLessThan(20);
    parseLimit.value = Infinity;
    ensureSyntaxTree(state, state.doc.length, 60_000);
    state = state.update({}).state;
    expect(widgets(state)).toEqual(widgets(stateOf(state.doc.toString())));

    // Random edits in a text whose tree never was whole, against a fresh walk once it is.
    const pieces = ["$$\n", "\n\n", "> [!note]-\n> x\n", "![p](p.png)", "text ", "- "];
    let seed = Number(process.env.SEED3 ?? 3);
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const section = ["$$", "x", "$$", "", "> [!tip]-", "> body", "", "Text ![p](p.png)", "", "words", "", ""].join("\n");
    for (let round = 0; round < 4; round++) {
      parseLimit.value = 1500 + random(1500);
      state = focused(EditorState.create({ doc: section.repeat(60), extensions: [language(), previewFields(), blockLayer] }), 0);
      ensureSyntaxTree(state, parseLimit.value, 60_000);
      state = state.update({}).state;
      for (let step = 0; step < 30; step++) {
        const from = random(Math.min(state.doc.length, parseLimit.value) + 1);
        const insert = pieces[random(pieces.length)]!;
        state = state.update({ changes: { from, insert }, selection: random(2) === 0 ? { anchor: from } : undefined }).state;
        if (random(4) === 0) parseLimit.value += random(400);
      }
      parseLimit.value = Infinity;
      ensureSyntaxTree(state, state.doc.length, 60_000);
      state = state.update({}).state;
      const fresh = stateOf(state.doc.toString()).update({ effects: setPreviewFocus.of(true), selection: state.selection }).state;
      expect(widgets(state), `round ${round}: ${JSON.stringify(state.doc.toString())}`).toEqual(widgets(fresh));
    }
  });

  it("follows a selection that comes with more of the tree", () => {
    const filler = "Some text here.\n\n".repeat(400);
    const full = stateOf(`Intro\n\n$$\nx\n$$\n\n${filler}`);
    parseLimit.value = 300;
    // The edit leaves the blocks after the first as they were: the walk stops at the math block.
    const edited = full.update({ changes: { from: 0, insert: "New " } }).state;
    expect(syntaxTree(edited).length).toBeLessThan(edited.doc.length);
    parseLimit.value = Infinity;
    ensureSyntaxTree(edited, edited.doc.length, 60_000);
    const moved = edited.update({ effects: setPreviewFocus.of(true), selection: { anchor: 14 } }).state;
    expect(syntaxTree(moved)).not.toBe(syntaxTree(edited));
    expect(widgets(moved)).toEqual(["DisplayMathWidget 18-18"]);
  });

  it("keeps the block widgets below a partly parsed tree, moved with the edit, but not one the edit reached", () => {
    const filler = "Some text here.\n\n".repeat(400);
    const doc = `${filler}$$\nE=mc^2\n$$\n\n${filler}---\n`;
    const full = stateOf(doc);
    const mathAt = filler.length;
    expect(widgets(full)).toEqual([`DisplayMathWidget ${mathAt}-${mathAt + 12}`]);
    parseLimit.value = 300;
    const edited = full.update({ changes: { from: 0, insert: "New " } }).state;
    expect(syntaxTree(edited).length).toBeLessThan(mathAt);
    expect(widgets(edited)).toEqual([`DisplayMathWidget ${mathAt + 4}-${mathAt + 16}`]);
    const inside = edited.update({ changes: { from: mathAt + 8, insert: "x" } }).state;
    expect(widgets(inside)).toEqual([]);
  });

  it("asks the table blocks for a widget of each table not edited as source", () => {
    let sourceOf = -1;
    const provider = tableBlocks.of({
      widget: (_state, _from, _to, index) => new Grid(index),
      inSource: (state, from) => state.doc.lineAt(from).number === sourceOf,
      sourceState: () => sourceOf,
    });
    const doc = "| a |\n| - |\n| 1 |\n\ntext\n\n| b |\n| - |\n";
    const state = stateOf(doc, provider);
    expect(widgets(state)).toEqual(["Grid#0 0-17", "Grid#1 25-36"]);
    sourceOf = 7;
    expect(widgets(state.update({}).state)).toEqual(["Grid#0 0-17"]);
  });
});
