// The page of the Markdown browser tests: the dialect's DOM side and a bare editor, on the
// test's window for the test to drive.
import { ensureSyntaxTree, syntaxHighlighting, syntaxTree } from "@codemirror/language";
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { classHighlighter, tagHighlighter, tags } from "@lezer/highlight";
import { htmlModel, type ModelContext } from "../../../src/markdown/allowed_html";
import { markdownEditorExtension } from "../../../src/markdown/editor_language";
import { parseHtmlFragment } from "../../../src/markdown/html_fragment";
import { renderHtmlModel } from "../../../src/markdown/render_html_model";
import { richTextOf } from "../../../src/markdown/rich_text";

/** Local media shows as a marked source, so the tests see what reached it. */
const media: ModelContext = { resolveMedia: (source) => `media/${source}` };

let view: EditorView | null = null;

const api = {
  /** Renders raw HTML through the allowed model into the page; false when rejected. */
  renderHtml(html: string): boolean {
    const model = htmlModel(parseHtmlFragment(html), media);
    if (!model) return false;
    document.body.append(renderHtmlModel(model, { missingImageText: "Image" }));
    return true;
  },
  /** The rendered block of raw HTML, as HTML text, for structure checks. */
  renderedHtml(html: string): string | null {
    const model = htmlModel(parseHtmlFragment(html), media);
    return model ? renderHtmlModel(model, { missingImageText: "Image" }).outerHTML : null;
  },
  richText: richTextOf,
  /** A bare editor with the dialect, the text and the cursor (or selection) given. */
  editor(doc: string, anchor: number, head = anchor): void {
    view?.destroy();
    view = new EditorView({
      parent: document.body,
      state: EditorState.create({
        doc,
        selection: EditorSelection.single(anchor, head),
        extensions: [
          markdownEditorExtension(),
          syntaxHighlighting(classHighlighter),
          syntaxHighlighting(tagHighlighter([{ tag: tags.strikethrough, class: "tok-strikethrough" }])),
        ],
      }),
    });
    // Keys that read the syntax tree (Backspace over a list mark) must find it whole: on a loaded
    // machine the first parse can stop before the end of even a short text.
    ensureSyntaxTree(view.state, view.state.doc.length, 5_000);
    view.focus();
  },
  /** A bare editor with the dialect over a long text, its parse left to the editor. */
  longEditor(doc: string): void {
    view?.destroy();
    view = new EditorView({ parent: document.body, state: EditorState.create({ doc, extensions: [markdownEditorExtension()] }) });
  },
  /** How far the editor's syntax tree reaches. */
  treeLength: () => syntaxTree(view!.state).length,
  doc: () => view!.state.doc.toString(),
  view: () => view!,
};

declare global {
  interface Window {
    tvMarkdown: typeof api;
  }
}
window.tvMarkdown = api;
