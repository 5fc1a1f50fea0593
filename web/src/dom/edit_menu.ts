// The editor's context menu over a CodeMirror view, and the items the tab and window menus and
// the spell menu share with it. Items whose work belongs to other parts of the page (links,
// formatting, find, rich copy and paste, agent steps) run through hooks that those parts
// register; until a part has registered its hook, its items stay disabled.
import { redo, redoDepth, selectAll, undo, undoDepth } from "@codemirror/commands";
import type { EditorView } from "@codemirror/view";
import { uiText, uiTextOr } from "../i18n/ui_text";
import { chordHintText } from "../keys/chord_labels";
import { normalizeChord } from "../keys/chords";
import type { EditorAction } from "../keys/keymap";
import { copyToClipboard, readClipboardRich, type ClipboardAccess, type ClipboardContent } from "./clipboard";
import { showPopupMenu, type MenuAction, type MenuItem } from "./popup_menu";

/** A link in the text, as the link code finds it. */
export interface TextLink {
  readonly from: number;
  readonly to: number;
  readonly url: string;
}

export type OutsideDirection = "undo" | "redo";

/** The hooks of other parts of the page; each is absent until its part registers it. */
export interface EditMenuHooks {
  linkAt?(view: EditorView, pos: number): TextLink | null;
  openLink?(view: EditorView, link: TextLink): void;
  editLink?(view: EditorView, link: TextLink): void;
  removeLink?(view: EditorView, link: TextLink): void;
  findSelection?(view: EditorView): void;
  pastePlainText?(view: EditorView): void;
  /** True when it pasted the clipboard as a table. */
  pasteTable?(view: EditorView, content: ClipboardContent): boolean;
  /** True when it pasted the HTML as Markdown. */
  pasteHtmlAsMarkdown?(view: EditorView, html: string): boolean;
  copyRichText?(view: EditorView): void;
  format?(view: EditorView, action: EditorAction): void;
  openSpellSettings?(): void;
  /** Whether the tab's view can take that outside step, or would end in a conflict. */
  canStepOutside?(tabId: string, direction: OutsideDirection): boolean;
  stepOutside?(tabId: string, direction: OutsideDirection): void;
  openHistory?(tabId: string): void;
}

export interface EditMenuContext {
  /** Whether the host is a Mac one (the primary modifier is cmd there). */
  mac(): boolean;
  /** The settings keymap: action id → chord as stored, or null. */
  keymap(): Readonly<Record<string, string | null>>;
  shellCall(method: string, params?: Record<string, unknown>): Promise<unknown>;
  readonly clipboard: ClipboardAccess;
  readonly log: { warn(...items: unknown[]): void };
}

type BlockKind = "table" | "rule" | "code";

/** The blocks of the Insert submenu, and how far into each the cursor goes. */
const BLOCKS: Readonly<Record<BlockKind, { readonly text: string; readonly cursor: number }>> = {
  table: { text: "|  |  |\n| --- | --- |\n|  |  |", cursor: 2 },
  rule: { text: "---", cursor: 3 },
  code: { text: "```\n\n```", cursor: 4 },
};

/** Inserts a block at the main selection's line: over a blank line, or after a line of text. */
export function insertBlock(view: EditorView, kind: BlockKind): void {
  const { doc, selection } = view.state;
  const line = doc.lineAt(selection.main.head);
  const block = BLOCKS[kind];
  let from: number;
  let to: number;
  let prefix: string;
  if (line.text.trim() === "") {
    from = line.from;
    to = line.to;
    prefix = line.number > 1 && doc.line(line.number - 1).text.trim() !== "" ? "\n" : "";
  } else {
    from = line.to;
    to = line.to;
    prefix = "\n\n";
  }
  view.dispatch({
    changes: { from, to, insert: `${prefix}${block.text}\n` },
    selection: { anchor: from + prefix.length + block.cursor },
    userEvent: "input",
    scrollIntoView: true,
  });
  view.focus();
}

/** The formatting items of the Format submenu, with their keymap actions. */
const FORMAT_ITEMS: readonly (readonly [string, EditorAction] | "separator")[] = [
  ["ui.editmenu.bold", "bold"],
  ["ui.editmenu.italic", "italic"],
  ["ui.editmenu.strikethrough", "strikethrough"],
  ["ui.editmenu.highlight", "highlight"],
  ["ui.editmenu.inline_code", "inlineCode"],
  ["ui.editmenu.link", "link"],
  "separator",
  ["ui.editmenu.heading_1", "heading1"],
  ["ui.editmenu.heading_2", "heading2"],
  ["ui.editmenu.heading_3", "heading3"],
  ["ui.editmenu.heading_4", "heading4"],
  ["ui.editmenu.heading_5", "heading5"],
  ["ui.editmenu.heading_6", "heading6"],
  ["ui.editmenu.normal_text", "normalText"],
  "separator",
  ["ui.editmenu.bullet_list", "bulletList"],
  ["ui.editmenu.numbered_list", "numberedList"],
  ["ui.editmenu.task_list", "taskList"],
  ["ui.editmenu.quote", "quote"],
];

/** The mode and document of the view's document view (its `tv-view` element). */
function viewFacts(view: EditorView): { markdown: boolean; docId: string | null } {
  const host = view.dom.closest<HTMLElement>(".tv-view");
  const mode = host?.dataset["mode"] ?? "markdown";
  return { markdown: mode === "markdown", docId: host?.dataset["docId"] ?? null };
}

export class EditMenu {
  /** Filled by the parts of the page that own the work. */
  readonly hooks: EditMenuHooks = {};

  constructor(private readonly context: EditMenuContext) {}

  /** The hint of a keymap command: its chord as the user reads it, or null without one. */
  chordHint(command: string): string | null {
    const keymap = this.context.keymap();
    const stored = Object.hasOwn(keymap, command) ? keymap[command] : null;
    const chord = stored ? normalizeChord(stored) : null;
    return chord === null ? null : chordHintText(chord, this.context.mac());
  }

  /** A fixed hint with the primary modifier: "Ctrl+Z" (or "Cmd+Z" on a Mac). */
  private fixedHint(rest: string): string {
    const mac = this.context.mac();
    return chordHintText(`${mac ? "cmd" : "ctrl"}+${rest}`, mac);
  }

  reopenClosedTabItem(): MenuAction {
    return {
      label: uiText("ui.editmenu.reopen_closed_tab"),
      hint: this.chordHint("reopenClosedTab"),
      action: () =>
        void this.context
          .shellCall("reopenClosedTab")
          .catch((error: unknown) => this.context.log.warn("[tessaravine] reopenClosedTab failed", error)),
    };
  }

  agentItems(tabId: string): MenuAction[] {
    const hooks = this.hooks;
    const step = (direction: OutsideDirection, key: string, command: string): MenuAction => ({
      label: uiText(key),
      hint: this.chordHint(command),
      disabled: !hooks.stepOutside || !(hooks.canStepOutside?.(tabId, direction) ?? false),
      action: () => hooks.stepOutside?.(tabId, direction),
    });
    return [
      step("undo", "ui.editmenu.undo_agent_change", "undoAgentChange"),
      step("redo", "ui.editmenu.redo_agent_change", "redoAgentChange"),
      {
        label: uiText("ui.editmenu.agent_history"),
        hint: this.chordHint("agentHistory"),
        disabled: !hooks.openHistory,
        action: () => hooks.openHistory?.(tabId),
      },
    ];
  }

  /** The edit menu's items for the view, with the pointer at (x, y). */
  items(view: EditorView, x: number, y: number): MenuItem[] {
    const hooks = this.hooks;
    const state = view.state;
    const readOnly = state.readOnly;
    const mac = this.context.mac();
    const { markdown, docId } = viewFacts(view);
    const empty = state.selection.ranges.every((range) => range.empty);
    const main = state.selection.main;
    const items: MenuItem[] = [
      {
        label: uiTextOr("ui.editmenu.undo", "Undo"),
        hint: this.fixedHint("z"),
        disabled: readOnly || undoDepth(state) === 0,
        action: () => {
          undo(view);
          view.focus();
        },
      },
      {
        label: uiTextOr("ui.editmenu.redo", "Redo"),
        hint: this.fixedHint(mac ? "shift+z" : "y"),
        disabled: readOnly || redoDepth(state) === 0,
        action: () => {
          redo(view);
          view.focus();
        },
      },
      "separator",
      {
        label: uiText("ui.editmenu.cut"),
        hint: this.fixedHint("x"),
        disabled: empty || readOnly,
        action: () => this.clipboardCommand(view, "cut"),
      },
      {
        label: uiText("ui.editmenu.copy"),
        hint: this.fixedHint("c"),
        disabled: empty,
        action: () => this.clipboardCommand(view, "copy"),
      },
      {
        label: uiText("ui.editmenu.paste"),
        hint: this.fixedHint("v"),
        disabled: readOnly,
        action: () => void this.paste(view),
      },
      {
        label: uiTextOr("ui.editmenu.paste_plain_text", "Paste as plain text"),
        hint: this.chordHint("pastePlainText"),
        disabled: readOnly || !hooks.pastePlainText,
        action: () => hooks.pastePlainText?.(view),
      },
    ];
    if (markdown) {
      items.push({
        label: uiTextOr("ui.editmenu.copy_rich_text", "Copy as rich text"),
        disabled: main.empty || !hooks.copyRichText,
        action: () => {
          hooks.copyRichText?.(view);
          view.focus();
        },
      });
    }
    items.push("separator");
    const link = markdown ? this.linkAtPointer(view, x, y) : null;
    if (link) {
      items.push(
        {
          label: uiTextOr("ui.editmenu.open_link", "Open link"),
          disabled: !hooks.openLink,
          action: () => hooks.openLink?.(view, link),
        },
        {
          label: uiTextOr("ui.editmenu.copy_link_address", "Copy link address"),
          action: () =>
            void copyToClipboard(link.url).catch((error: unknown) =>
              this.context.log.warn("[tessaravine] copy failed", error),
            ),
        },
        {
          label: uiTextOr("ui.editmenu.edit_link", "Edit link…"),
          disabled: !hooks.editLink,
          action: () => {
            view.dispatch({ selection: { anchor: Math.min(link.from + 1, link.to) } });
            hooks.editLink?.(view, link);
          },
        },
        {
          label: uiTextOr("ui.editmenu.remove_link", "Remove link"),
          disabled: readOnly || !hooks.removeLink,
          action: () => hooks.removeLink?.(view, link),
        },
        "separator",
      );
    }
    const selected = state.sliceDoc(main.from, main.to);
    items.push(
      {
        label: uiTextOr("ui.editmenu.find_selection", "Find selection"),
        hint: this.chordHint("find"),
        disabled: main.empty || selected.includes("\n") || !hooks.findSelection,
        action: () => hooks.findSelection?.(view),
      },
      "separator",
    );
    if (markdown) {
      items.push(this.formatSubmenu(view), this.insertSubmenu(view), "separator");
    }
    items.push({
      label: uiText("ui.editmenu.select_all"),
      hint: this.fixedHint("a"),
      action: () => {
        view.focus();
        selectAll(view);
      },
    });
    if (docId !== null) items.push("separator", ...this.agentItems(docId));
    return items;
  }

  /** Opens the edit menu for the view at (x, y). */
  show(view: EditorView, x: number, y: number): HTMLElement {
    return showPopupMenu(this.items(view, x, y), x, y, {
      label: uiText("ui.menu.edit"),
      scroller: view.scrollDOM,
      onClose: (focusReturns) => {
        if (focusReturns) view.focus();
      },
    });
  }

  private formatSubmenu(view: EditorView): MenuItem {
    const format = this.hooks.format;
    return {
      label: uiText("ui.editmenu.format"),
      submenu: FORMAT_ITEMS.map((entry): MenuItem => {
        if (entry === "separator") return entry;
        const [key, action] = entry;
        return {
          label: uiText(key),
          hint: this.chordHint(action),
          disabled: !format,
          action: () => format?.(view, action),
        };
      }),
    };
  }

  private insertSubmenu(view: EditorView): MenuItem {
    const format = this.hooks.format;
    // A read-only text takes no block.
    const readOnly = view.state.readOnly;
    const block = (key: string, fallback: string, kind: BlockKind): MenuItem => ({
      label: uiTextOr(key, fallback),
      disabled: readOnly,
      action: () => insertBlock(view, kind),
    });
    return {
      label: uiTextOr("ui.editmenu.insert", "Insert"),
      submenu: [
        block("ui.editmenu.insert_table", "Table", "table"),
        {
          label: uiTextOr("ui.editmenu.insert_link", "Link…"),
          hint: this.chordHint("link"),
          disabled: readOnly || !format,
          action: () => format?.(view, "link"),
        },
        block("ui.editmenu.insert_rule", "Horizontal rule", "rule"),
        block("ui.editmenu.insert_code_block", "Code block", "code"),
      ],
    };
  }

  /** The link at a cursor placed at the pointer, else the link at the selection. */
  private linkAtPointer(view: EditorView, x: number, y: number): TextLink | null {
    const linkAt = this.hooks.linkAt;
    if (!linkAt) return null;
    const pos = view.posAtCoords({ x, y });
    return (pos !== null ? linkAt(view, pos) : null) ?? linkAt(view, view.state.selection.main.head);
  }

  private clipboardCommand(view: EditorView, command: "cut" | "copy"): void {
    view.focus();
    // The editor's own clipboard handlers put the selection there (and cut removes it).
    document.execCommand(command);
  }

  private async paste(view: EditorView): Promise<void> {
    try {
      const content = await readClipboardRich(this.context.clipboard);
      const hooks = this.hooks;
      if (hooks.pasteTable?.(view, content)) return;
      if (content.html !== null && hooks.pasteHtmlAsMarkdown?.(view, content.html)) return;
      const text = content.text !== "" || content.html === null ? content.text : this.context.clipboard.htmlToText(content.html);
      if (text === "") return;
      view.dispatch(view.state.replaceSelection(text), { userEvent: "input.paste", scrollIntoView: true });
      view.focus();
    } catch (error) {
      this.context.log.warn("[tessaravine] paste failed", error);
    }
  }
}
