// The formatting parts of the page: the format bar and the link popup, with the hooks by which
// the page's editor actions and the edit menu reach the formatting commands.
import type { EditorView } from "@codemirror/view";
import { documentContext } from "../document/document_context";
import type { DocumentView } from "../document/document_view";
import { followLink } from "../document/links";
import type { EditMenuHooks } from "../dom/edit_menu";
import { isMenuOpen } from "../dom/popup_menu";
import { chordHintText } from "../keys/chord_labels";
import type { EditorActionHooks } from "../keys/editor_actions";
import { chordOfAction, type EditorAction, type Keymap } from "../keys/keymap";
import { linkTarget } from "../markdown/link_target";
import { clearFormatting, formatTransaction, isBlockFormat, isInlineFormat, linkAtSelection, removeLink } from "./format_commands";
import { FormatBar } from "./format_bar";
import { LinkPopup } from "./link_popup";

/** What the formatting parts need of the page shell, once it is built. */
export interface FormatShell {
  readonly docs: ReadonlyMap<string, DocumentView>;
  readonly keymap: Keymap;
  readonly mac: boolean;
  readonly editorHooks: EditorActionHooks;
  readonly editMenu: { readonly hooks: EditMenuHooks };
  runEditorActionOn(action: EditorAction, view: DocumentView): void;
}

export interface FormatParts {
  readonly formatBar: FormatBar;
  readonly linkPopup: LinkPopup;
  /** Registers the hooks with the shell. */
  install(shell: FormatShell): void;
}

function isMarkdown(view: EditorView): boolean {
  return view.dom.closest<HTMLElement>(".tv-view")?.dataset["mode"] === "markdown";
}

function followUrl(view: EditorView, url: string): void {
  const context = view.state.facet(documentContext);
  const target = linkTarget(url);
  if (context && target.target !== "") followLink(context, target);
}

/** Builds the parts; `shell` gives the page shell once it exists, `enabled` the setting. */
export function createFormatParts(shell: () => FormatShell | null, enabled: () => boolean): FormatParts {
  const docView = (view: EditorView) => [...(shell()?.docs.values() ?? [])].find((candidate) => candidate.view === view) ?? null;
  const linkPopup = new LinkPopup({ follow: followUrl });
  const formatBar = new FormatBar({
    run: (view, action) => {
      if (action === "clear") {
        const spec = view.state.readOnly ? null : clearFormatting(view.state);
        if (spec) view.dispatch(spec);
        view.focus();
        return;
      }
      const target = docView(view);
      if (target) shell()?.runEditorActionOn(action, target);
    },
    isMarkdown,
    enabled,
    hint: (action) => {
      const current = shell();
      const chord = current ? chordOfAction(current.keymap, action) : null;
      return chord === null ? null : chordHintText(chord, current!.mac);
    },
    busy: () => linkPopup.isOpen || isMenuOpen(),
  });
  return {
    formatBar,
    linkPopup,
    install(target) {
      target.editorHooks.format = (view, action) => {
        if (view.view.state.readOnly || (!isInlineFormat(action) && !isBlockFormat(action))) return;
        const spec = formatTransaction(view.view.state, action);
        if (spec) view.view.dispatch(spec);
      };
      target.editorHooks.openLinkPopup = (view) => linkPopup.open(view.view);
      const hooks = target.editMenu.hooks;
      hooks.format = (view, action) => {
        const found = docView(view);
        if (found) target.runEditorActionOn(action, found);
      };
      hooks.linkAt = (view, pos) => {
        if (!isMarkdown(view)) return null;
        const link = linkAtSelection(view.state, pos, pos);
        return link && { from: link.from, to: link.to, url: link.url };
      };
      hooks.openLink = (view, link) => followUrl(view, link.url);
      hooks.editLink = (view) => {
        formatBar.hide();
        linkPopup.open(view, true);
      };
      hooks.removeLink = (view, link) => {
        const found = view.state.readOnly ? null : linkAtSelection(view.state, link.from + 1, link.from + 1);
        if (found) view.dispatch(removeLink(found));
        view.focus();
      };
    },
  };
}
