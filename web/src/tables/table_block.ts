// A table as a block of the main editor: the descriptor in the editor's decorations, whose equal
// copies keep their widget untouched and whose changed copies update the same widget in place.
import { WidgetType, type EditorView } from "@codemirror/view";
import type { TableDialect } from "./table_dialect";
import { tableKey } from "./table_sizes";
import { TableWidget } from "./table_widget";

/** The height of one source line of a table before it was measured, and the widget's own. */
const LINE_ESTIMATE = 38;
const FRAME_ESTIMATE = 34;

const widgetOfDom = new WeakMap<HTMLElement, TableWidget>();

/** The widget shown in a block's element. */
export function widgetOfElement(dom: HTMLElement): TableWidget | null {
  return widgetOfDom.get(dom) ?? null;
}

export class TableBlock extends WidgetType {
  private lines: number | null = null;

  constructor(
    readonly source: string,
    readonly dir: string | null,
    readonly dialect: TableDialect,
    readonly index: number,
    readonly html: boolean,
    readonly heights: ReadonlyMap<string, number> | null,
  ) {
    super();
  }

  override eq(other: TableBlock): boolean {
    return (
      other.source === this.source &&
      other.dir === this.dir &&
      other.dialect === this.dialect &&
      other.index === this.index &&
      other.html === this.html
    );
  }

  toDOM(view: EditorView): HTMLElement {
    const widget = new TableWidget(view, this.source, this.dir, this.dialect, this.index, this.html);
    widgetOfDom.set(widget.dom, widget);
    return widget.dom;
  }

  override updateDOM(dom: HTMLElement, view: EditorView): boolean {
    const widget = widgetOfDom.get(dom);
    if (!widget || widget.isDestroyed || widget.view !== view || widget.dialect !== this.dialect) return false;
    widget.setIndex(this.index);
    widget.setSource(this.source, this.dir);
    widget.setHtml(this.html);
    return true;
  }

  override destroy(dom: HTMLElement): void {
    widgetOfDom.get(dom)?.destroy();
  }

  override get estimatedHeight(): number {
    const end = this.source.indexOf("\n");
    const recorded = this.heights?.get(tableKey(this.index, end < 0 ? this.source : this.source.slice(0, end)));
    if (recorded !== undefined) return recorded;
    // The editor asks often; the lines of a large table are counted once per block.
    if (this.lines === null) {
      let lines = 1;
      for (let at = end; at >= 0; at = this.source.indexOf("\n", at + 1)) lines++;
      this.lines = lines;
    }
    return this.lines * LINE_ESTIMATE + FRAME_ESTIMATE;
  }

  override ignoreEvent(): boolean {
    return true;
  }
}
