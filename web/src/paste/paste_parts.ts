// The paste's place in every document view and in the edit menu.
import type { EditorView } from "@codemirror/view";
import type { DocumentView } from "../document/document_view";
import type { ViewParts } from "../document/view_parts";
import type { EditMenuHooks } from "../dom/edit_menu";
import { pasteHandler, pasteRichText, pastesMarkdown, pasteTable, type PasteTarget } from "./paste_handler";

function targetOf(view: DocumentView): PasteTarget {
  return { markdown: () => view.mode.mode === "markdown" };
}

export function installPaste(
  parts: ViewParts,
  shell: { readonly docs: ReadonlyMap<string, DocumentView>; readonly editMenu: { readonly hooks: EditMenuHooks } },
): void {
  parts.pasteHandler = (view) => pasteHandler(targetOf(view));
  // The edit menu's Paste: only a document's own editor (never a table cell's) pastes Markdown.
  const takesMarkdown = (editor: EditorView) => {
    for (const view of shell.docs.values()) if (view.view === editor) return pastesMarkdown(editor, targetOf(view));
    return false;
  };
  const hooks = shell.editMenu.hooks;
  hooks.pasteTable = (editor, content) => {
    if (!takesMarkdown(editor) || !pasteTable(editor, content.text, content.html)) return false;
    editor.focus();
    return true;
  };
  hooks.pasteHtmlAsMarkdown = (editor, html) => {
    if (!takesMarkdown(editor) || !pasteRichText(editor, html)) return false;
    editor.focus();
    return true;
  };
}
