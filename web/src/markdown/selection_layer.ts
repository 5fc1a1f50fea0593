// The page's own selection drawing, below the text: whole widget blocks, text rectangles merged
// per visual line and as tall as the line, list prefixes left out, and a little room past the
// end of a line the selection goes on from. The caret stays the editor's own. Selected parts of
// code, inline code and highlights are marked, so their own background can make room for it.
import { syntaxTree } from "@codemirror/language";
import type { Range } from "@codemirror/state";
import {
  BlockType,
  Decoration,
  EditorView,
  layer,
  RectangleMarker,
  ViewPlugin,
  type BlockInfo,
  type DecorationSet,
  type ViewUpdate,
} from "@codemirror/view";

const CLASS = "tv-selection";
/** How far past a line's end the selection shows when it goes on to the next line, in em. */
const PAST_END_EM = 0.4;
/** Nodes whose selected parts get `tv-selected-on-bg`. */
const ON_BACKGROUND = new Set(["FencedCode", "CodeBlock", "InlineCode", "Highlight"]);

interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

function base(view: EditorView): { left: number; top: number } {
  const rect = view.scrollDOM.getBoundingClientRect();
  return { left: rect.left - view.scrollDOM.scrollLeft, top: rect.top - view.scrollDOM.scrollTop };
}

function lineHeightOf(element: Element | null): { height: number; font: number } {
  if (!(element instanceof HTMLElement)) return { height: 16, font: 16 };
  const style = getComputedStyle(element);
  const font = Number.parseFloat(style.fontSize) || 16;
  const height = Number.parseFloat(style.lineHeight);
  return { height: Number.isFinite(height) ? height : font * 1.5, font };
}

/** Rectangles merged into one per visual line (rectangles that share a vertical middle). */
function mergePerLine(rects: readonly DOMRect[]): Box[] {
  const boxes: Box[] = [];
  for (const rect of rects) {
    if (rect.width === 0 && rect.height === 0) continue;
    const middle = (rect.top + rect.bottom) / 2;
    const same = boxes.find((box) => middle >= box.top && middle <= box.bottom);
    if (same) {
      same.left = Math.min(same.left, rect.left);
      same.right = Math.max(same.right, rect.right);
      same.top = Math.min(same.top, rect.top);
      same.bottom = Math.max(same.bottom, rect.bottom);
    } else {
      boxes.push({ left: rect.left, right: rect.right, top: rect.top, bottom: rect.bottom });
    }
  }
  return boxes.sort((a, b) => a.top - b.top);
}

let scratchRange: globalThis.Range | null = null;

function textRects(view: EditorView, from: number, to: number): DOMRect[] {
  if (from >= to) return [];
  const start = view.domAtPos(from);
  const end = view.domAtPos(to);
  // One range for all: the browser updates every live range on each change to the page, so a new
  // one per call (until collected) makes every later DOM change of the editor and its gutter slower.
  const range = (scratchRange ??= document.createRange());
  try {
    range.setStart(start.node, start.offset);
    range.setEnd(end.node, end.offset);
  } catch {
    return [];
  }
  return Array.from(range.getClientRects());
}

function lineElement(view: EditorView, pos: number): Element | null {
  const { node } = view.domAtPos(pos);
  const element = node instanceof Element ? node : node.parentElement;
  return element?.closest(".cm-line") ?? null;
}

function textMarkers(view: EditorView, block: BlockInfo, from: number, to: number, goesOn: boolean, out: RectangleMarker[]): void {
  const origin = base(view);
  const element = lineElement(view, block.from);
  const { height, font } = lineHeightOf(element);
  const boxes = mergePerLine(textRects(view, Math.max(from, block.from), Math.min(to, block.to)));
  const prefix = element?.querySelector(".cm-list-prefix")?.getBoundingClientRect() ?? null;
  if (boxes.length === 0) {
    // An empty line inside the selection: the room past its end alone.
    const coords = view.coordsAtPos(block.from);
    if (!coords || !goesOn) return;
    boxes.push({ left: coords.left, right: coords.left, top: coords.top, bottom: coords.bottom });
  }
  const rtl = element instanceof HTMLElement && getComputedStyle(element).direction === "rtl";
  boxes.forEach((box, i) => {
    if (prefix && box.top < prefix.bottom && box.bottom > prefix.top) {
      if (rtl) box.right = Math.min(box.right, prefix.left);
      else box.left = Math.max(box.left, prefix.right);
    }
    if (goesOn && i === boxes.length - 1) {
      if (rtl) box.left -= PAST_END_EM * font;
      else box.right += PAST_END_EM * font;
    }
    if (box.right <= box.left) return;
    const middle = (box.top + box.bottom) / 2;
    const tall = Math.max(box.bottom - box.top, height);
    out.push(new RectangleMarker(CLASS, box.left - origin.left, middle - tall / 2 - origin.top, box.right - box.left, tall));
  });
}

function markers(view: EditorView): RectangleMarker[] {
  const out: RectangleMarker[] = [];
  const content = view.contentDOM.getBoundingClientRect();
  const origin = base(view);
  for (const range of view.state.selection.ranges) {
    if (range.empty) continue;
    for (const line of view.viewportLineBlocks) {
      if (line.to < range.from || line.from > range.to) continue;
      const blocks = Array.isArray(line.type) ? (line.type as BlockInfo[]) : [line];
      for (const block of blocks) {
        if (block.to < range.from || block.from > range.to) continue;
        if (block.type !== BlockType.Text) {
          if (range.from <= block.from && range.to >= block.to) {
            out.push(new RectangleMarker(CLASS, content.left - origin.left, view.documentTop + block.top - origin.top, content.width, block.height));
          }
          continue;
        }
        textMarkers(view, block, range.from, range.to, range.to > block.to, out);
      }
    }
  }
  return out;
}

function onBackground(view: EditorView): DecorationSet {
  const ranges: Range<Decoration>[] = [];
  const markOn = Decoration.mark({ class: "tv-selected-on-bg" });
  const tree = syntaxTree(view.state);
  for (const range of view.state.selection.ranges) {
    if (range.empty) continue;
    tree.iterate({
      from: range.from,
      to: range.to,
      enter: (node) => {
        if (!ON_BACKGROUND.has(node.name)) return true;
        const from = Math.max(node.from, range.from);
        const to = Math.min(node.to, range.to);
        if (from < to) ranges.push(markOn.range(from, to));
        return false;
      },
    });
  }
  return Decoration.set(ranges, true);
}

const onBackgroundMarks = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = onBackground(view);
    }
    update(update: ViewUpdate) {
      if (update.docChanged || update.selectionSet || update.viewportChanged) this.decorations = onBackground(update.view);
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

/** The selection layer, in place of the editor's own selection drawing (its caret stays). */
export function selectionLayer() {
  return [
    layer({
      above: false,
      class: "tv-selectionLayer",
      markers,
      update: (update) => update.docChanged || update.selectionSet || update.viewportChanged || update.geometryChanged,
    }),
    onBackgroundMarks,
    EditorView.editorAttributes.of({ class: "tv-own-selection" }),
  ];
}
