// The line-number gutter: it scrolls with the text; a block widget's line shows the number of
// the first line it stands for.
import type { Extension } from "@codemirror/state";
import { gutters, lineNumbers } from "@codemirror/view";

export function lineNumberGutter(): Extension {
  return [gutters({ fixed: false }), lineNumbers()];
}
