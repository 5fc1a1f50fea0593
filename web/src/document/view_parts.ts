// The parts of a document view that other parts of the page bring: each is absent until its part
// registers it, and the view leaves its place in the editor empty until then. The page shell
// holds one `ViewParts` for all views (in the `DocumentHost`); a part registers at start-up.
import type { Extension } from "@codemirror/state";
import type { SpellMode } from "./mode_rules";
import type { DocumentView } from "./document_view";

export interface ViewParts {
  /** Tells screen readers of a change the user did not make (the page's live region). */
  announce?(text: string): void;
  /** The page's own selection layer. */
  selectionLayer?(): Extension;
  findPanel?(view: DocumentView): Extension;
  /** The fields that keep focus and folds for the preview. */
  focusAndFolds?(): Extension;
  /** Markdown mode's preview, table filter and link clicks, after its language. */
  markdownMode?(view: DocumentView): Extension;
  /** The table view of table mode. */
  tableMode?(view: DocumentView): Extension;
  spell?(mode: Exclude<SpellMode, "off">, view: DocumentView): Extension;
  lineNumbers?(): Extension;
  countBar?(view: DocumentView): Extension;
  pasteHandler?(view: DocumentView): Extension;
  /** A selection change or scroll: the view state is reported soon (`immediately`: at once). */
  selectionChanged?(view: DocumentView, immediately?: boolean): void;
  /** A user edit: the open round of outside changes closes. */
  userEdited?(view: DocumentView): void;
  /** The view's editor is made: its state can be restored. */
  created?(view: DocumentView, viewState: unknown): void;
  destroyed?(view: DocumentView): void;
}
