// The spell menu over a misspelt word: suggestions first, then the "Spelling" submenu with all of
// them and the word-list choices, then (where the page has one) the edit menu.
import type { EditorView } from "@codemirror/view";
import type { EditMenu } from "../dom/edit_menu";
import { showPopupMenu, type MenuItem } from "../dom/popup_menu";
import { uiText } from "../i18n/ui_text";
import type { SpellClient } from "./spell_client";
import { spellPlugin } from "./spell_plugin";

/** The suggestions shown above the submenu. */
export const TOP_SUGGESTIONS = 3;

export interface SpellMenuContext {
  readonly client: SpellClient;
  /** The page's edit menu when the page shell has configured one, else null. */
  editMenu(): EditMenu | null;
  hideFormatBar(): void;
  openSpellSettings(): void;
}

const WORD_CHAR = /[\p{L}\p{M}\p{N}]/u;
const JOINERS = "'’-";

/** The word around `pos` in the view's text: letters, marks and digits, with inner ' ’ and -. */
export function wordAt(text: string, offset: number): { from: number; to: number } | null {
  const inside = (i: number): boolean => {
    const char = text[i];
    if (char === undefined) return false;
    if (WORD_CHAR.test(char)) return true;
    return JOINERS.includes(char) && WORD_CHAR.test(text[i - 1] ?? "") && WORD_CHAR.test(text[i + 1] ?? "");
  };
  let from = offset;
  let to = offset;
  while (from > 0 && inside(from - 1)) from--;
  while (to < text.length && inside(to)) to++;
  return to > from ? { from, to } : null;
}

/** The range the menu is for: the underline at `pos`, else (with `wordFallback`) the word there. */
export function spellRangeAt(view: EditorView, pos: number, wordFallback: boolean): { from: number; to: number } | null {
  const underline = view.plugin(spellPlugin)?.underlineAt(pos) ?? null;
  if (underline) return underline;
  if (!wordFallback) return null;
  const line = view.state.doc.lineAt(pos);
  const word = wordAt(line.text, pos - line.from);
  return word ? { from: line.from + word.from, to: line.from + word.to } : null;
}

/**
 * Opens the spell menu for the word at `pos`, once its suggestions came; whether there was a word.
 * The menu stays away when the word's text changed meanwhile.
 */
export function openSpellMenu(
  context: SpellMenuContext,
  view: EditorView,
  pos: number,
  x: number,
  y: number,
  wordFallback: boolean,
): boolean {
  const range = spellRangeAt(view, pos, wordFallback);
  if (!range) return false;
  const { from, to } = range;
  const word = view.state.sliceDoc(from, to);
  view.dispatch({ selection: { anchor: from, head: to }, userEvent: "select" });
  void context.client.requestSuggestions(word).then((suggestions) => {
    if (!view.dom.isConnected || view.state.sliceDoc(from, to) !== word) return;
    showSpellMenu(context, view, { from, to, word }, suggestions, x, y);
  });
  return true;
}

function showSpellMenu(
  context: SpellMenuContext,
  view: EditorView,
  range: { from: number; to: number; word: string },
  suggestions: readonly string[],
  x: number,
  y: number,
): void {
  const replace = (text: string) => {
    view.dispatch({
      changes: { from: range.from, to: range.to, insert: text },
      selection: { anchor: range.from + text.length },
      userEvent: "input.spell",
      scrollIntoView: true,
    });
    view.focus();
  };
  const none: MenuItem = { label: uiText("spell.spell.no_suggestions"), disabled: true, action: () => {} };
  const editMenu = context.editMenu();
  const top: MenuItem[] = suggestions.length
    ? suggestions.slice(0, TOP_SUGGESTIONS).map((text) => ({ label: text, strong: true, action: () => replace(text) }))
    : [none];
  const submenu: MenuItem[] = [
    ...(suggestions.length ? suggestions.map((text): MenuItem => ({ label: text, action: () => replace(text) })) : [none]),
    "separator",
    { label: uiText("spell.spell.add_to_dictionary"), action: () => context.client.accept(range.word, "add") },
    { label: uiText("spell.spell.ignore"), action: () => context.client.accept(range.word, "ignore") },
  ];
  if (editMenu) submenu.push("separator", { label: uiText("spell.spell.spell_check"), action: () => context.openSpellSettings() });
  const items: MenuItem[] = [...top, { label: uiText("spell.spell.spelling"), submenu }];
  if (editMenu) items.push("separator", ...editMenu.items(view, x, y));
  context.hideFormatBar();
  showPopupMenu(items, x, y, {
    label: uiText("spell.spell.spelling"),
    scroller: view.scrollDOM,
    onClose: (focusReturns) => {
      if (focusReturns) view.focus();
    },
  });
}
