// The find panel's place in every view and the actions that reach it.
import type { DocumentView } from "../document/document_view";
import type { ViewParts } from "../document/view_parts";
import type { EditMenuHooks } from "../dom/edit_menu";
import type { EditorActionHooks } from "../keys/editor_actions";
import { findPanelExtension, findSelection, openFind } from "./find_panel";

export function installFind(parts: ViewParts, hooks: { editorHooks: EditorActionHooks; editMenu: { hooks: EditMenuHooks } }): void {
  parts.findPanel = () => findPanelExtension();
  hooks.editorHooks.openFind = (view: DocumentView, replace: boolean) => openFind(view.view, replace);
  hooks.editMenu.hooks.findSelection = (view) => findSelection(view);
}
