// The line-number gutter: it scrolls with the text; a block widget that stands for whole lines
// (display math, an HTML block, a table) shows the number of the first of them.
import type { Extension } from "@codemirror/state";
import { BlockType, GutterMarker, gutters, lineNumbers, lineNumberWidgetMarker } from "@codemirror/view";

class LineNumber extends GutterMarker {
  constructor(readonly number: number) {
    super();
  }

  override eq(other: GutterMarker): boolean {
    return other instanceof LineNumber && other.number === this.number;
  }

  override toDOM(): Node {
    return document.createTextNode(String(this.number));
  }
}

export function lineNumberGutter(): Extension {
  return [
    gutters({ fixed: false }),
    lineNumbers(),
    // A widget put between lines (an image under the line being edited) stands for none: no number.
    lineNumberWidgetMarker.of((view, _widget, block) =>
      block.type === BlockType.WidgetRange ? new LineNumber(view.state.doc.lineAt(block.from).number) : null,
    ),
  ];
}
