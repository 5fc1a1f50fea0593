// The page's one format bar: a small toolbar over a Markdown selection whose buttons run the
// formatting commands and show which formats the selection has. It follows the focused editor's
// selection, hides while the mouse button is held in the editor, folds the buttons that do not fit
// into "More", and is reached from the editor with Alt+F10.
import { Prec, type EditorSelection, type Extension, type Text } from "@codemirror/state";
import { syntaxTree } from "@codemirror/language";
import type { Tree } from "@lezer/common";
import { EditorView, keymap, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { buildElement } from "../dom/build_element";
import { isMenuOpen, menuContains, showPopupMenu, type MenuItem } from "../dom/popup_menu";
import { uiText } from "../i18n/ui_text";
import {
  blockStates,
  inlineFormatActive,
  treeToSelection,
  type BlockFormat,
  type FormatAction,
  type InlineFormat,
} from "./format_commands";
import { placeAt, selectionBox } from "./popup_place";
import "./format.css";

export type BarAction = FormatAction | "clear";

export interface FormatBarConfig {
  run(view: EditorView, action: BarAction): void;
  isMarkdown(view: EditorView): boolean;
  /** The setting `formatToolbar` is not false. */
  enabled(): boolean;
  /** The action's shortcut as the user reads it, or null. */
  hint(action: FormatAction): string | null;
  /** The link popup or a popup menu is open. */
  busy(): boolean;
}

type ButtonId = InlineFormat | "link" | "clear" | "heading" | "bulletList" | "numberedList" | "taskList" | "quote";

/** The buttons in order: the inline group, then the block group. */
const INLINE_GROUP: readonly (readonly [ButtonId, string, string])[] = [
  ["bold", "ui.formatbar.bold", "B"],
  ["italic", "ui.formatbar.italic", "I"],
  ["strikethrough", "ui.formatbar.strikethrough", "S"],
  ["highlight", "ui.formatbar.highlight", "H"],
  ["inlineCode", "ui.formatbar.inline_code", "</>"],
  ["link", "ui.formatbar.link", "🔗"],
  ["clear", "ui.formatbar.clear_formatting", "T̸"],
];
const BLOCK_GROUP: readonly (readonly [ButtonId, string, string])[] = [
  ["heading", "ui.formatbar.text_style", ""],
  ["bulletList", "ui.editmenu.bullet_list", "•"],
  ["numberedList", "ui.editmenu.numbered_list", "1."],
  ["taskList", "ui.editmenu.task_list", "☑"],
  ["quote", "ui.editmenu.quote", "❝"],
];
/** The block buttons that show a pressed state of their own. */
const BLOCK_PRESSED: readonly BlockFormat[] = ["bulletList", "numberedList", "taskList", "quote"];
const LEVELS: readonly (readonly [BlockFormat, string, number])[] = [
  ["normalText", "ui.editmenu.normal_text", 0],
  ["heading1", "ui.editmenu.heading_1", 1],
  ["heading2", "ui.editmenu.heading_2", 2],
  ["heading3", "ui.editmenu.heading_3", 3],
  ["heading4", "ui.editmenu.heading_4", 4],
  ["heading5", "ui.editmenu.heading_5", 5],
  ["heading6", "ui.editmenu.heading_6", 6],
];

/** The gap between the selection and the bar. */
const GAP = 8;
/** The room the bar leaves in the window's width. */
const WIDTH_MARGIN = 8;

interface Button {
  readonly id: ButtonId;
  readonly key: string;
  readonly element: HTMLButtonElement;
  readonly group: "inline" | "block";
}

/**
 * The tree the pressed states are read from. Where the selection ends in what the editor shows,
 * the editor's own tree serves: the editor parses what it shows by itself, and the bar reads the
 * states again when its tree grows. Asking the parser for more on every key instead sets the
 * editor to take up the document's tree again on the next transaction, which in a large document
 * costs an arrow key several times its own work. A selection ending out of sight (select all) is
 * parsed as far as its end.
 */
function pressedTree(view: EditorView): Tree {
  const state = view.state;
  const end = state.doc.lineAt(state.selection.main.to).to;
  const parsed = syntaxTree(state);
  if (parsed.length >= end || (end >= view.viewport.from && end <= view.viewport.to)) return parsed;
  return treeToSelection(state);
}

export class FormatBar {
  readonly extension: Extension;
  private root!: HTMLElement;
  private buttons: Button[] = [];
  private divider!: HTMLElement;
  private more!: HTMLButtonElement;
  private level!: HTMLElement;
  /** The view whose placement is asked of its measure step and not yet written. */
  placing: EditorView | null = null;
  /** The view the bar shows for, or null while hidden. */
  private view: EditorView | null = null;
  /** The view whose mouse button is held in its editor. */
  private pressed: EditorView | null = null;
  /** The view whose heading or "More" menu is open. */
  private menuFor: EditorView | null = null;
  private headingLevel: number | null = null;
  /** What the buttons were last fitted to. */
  private fitted = "";
  private size: { width: number; height: number } | null = null;
  /** What the pressed states were last read from: a scroll, focus or geometry change reads nothing new. */
  private pressedFor: { view: EditorView; doc: Text; selection: EditorSelection; tree: Tree } | null = null;
  /** The selection the bar was sent away from with Escape: it stays away until the selection moves. */
  private dismissed: { view: EditorView; selection: EditorSelection } | null = null;

  constructor(private readonly config: FormatBarConfig) {
    this.build();
    const bar = this;
    this.extension = [
      ViewPlugin.fromClass(
        class {
          private readonly onScroll = () => {
            if (bar.view === this.view) bar.refresh(this.view);
          };
          constructor(readonly view: EditorView) {
            view.scrollDOM.addEventListener("scroll", this.onScroll, { passive: true });
          }
          update(update: ViewUpdate) {
            if (update.selectionSet || update.focusChanged || update.docChanged || update.viewportChanged) {
              bar.refresh(update.view);
            } else if (update.geometryChanged) {
              // The editor's measure step reports its new geometry before it runs the reads and
              // writes asked of it: a placement already asked for reads the new layout. Asking
              // again would have the editor measure all its lines once more.
              if (bar.placing !== update.view) bar.refresh(update.view);
            } else if (bar.view === update.view && syntaxTree(update.state) !== syntaxTree(update.startState)) {
              // The parse went on: the pressed states may read more of it now.
              bar.refresh(update.view);
            }
          }
          destroy() {
            this.view.scrollDOM.removeEventListener("scroll", this.onScroll);
            if (bar.view === this.view) bar.hide();
            bar.forget(this.view);
          }
        },
        {
          eventHandlers: {
            mousedown(event, view) {
              if (event.button === 0) bar.pointerDown(view);
            },
          },
        },
      ),
      Prec.high(keymap.of([{ key: "Alt-F10", run: (view) => bar.focusIn(view) }])),
    ];
  }

  /** The bar's element (for tests and placement). */
  get dom(): HTMLElement {
    return this.root;
  }

  hide(): void {
    this.view = null;
    this.root.hidden = true;
  }

  /** Lets go of what the pressed states were read from in a view that goes away. */
  forget(view: EditorView): void {
    if (this.pressedFor?.view === view) this.pressedFor = null;
  }

  /** Builds the bar again (a new language). */
  reset(): void {
    const view = this.view;
    this.root.remove();
    this.build();
    if (view) this.refresh(view);
  }

  private build(): void {
    this.fitted = "";
    this.pressedFor = null;
    this.size = null;
    const make = (id: ButtonId, key: string, glyph: string, group: "inline" | "block"): Button => {
      const element = buildElement(
        "button",
        {
          type: "button",
          class: `tv-fb-button is-${id}`,
          "data-fk": `format:${id}`,
          tabindex: -1,
          on: {
            mousedown: (event) => event.preventDefault(),
            click: () => this.press(id),
          },
        },
        id === "heading"
          ? [buildElement("span", { class: "tv-fb-level" }), buildElement("span", { class: "tv-fb-chevron", "aria-hidden": "true" }, "▾")]
          : buildElement("span", { class: "tv-fb-glyph", "aria-hidden": "true" }, glyph),
      );
      return { id, key, element, group };
    };
    this.buttons = [
      ...INLINE_GROUP.map(([id, key, glyph]) => make(id, key, glyph, "inline")),
      ...BLOCK_GROUP.map(([id, key, glyph]) => make(id, key, glyph, "block")),
    ];
    this.level = this.buttons.find((button) => button.id === "heading")!.element.querySelector(".tv-fb-level")!;
    this.divider = buildElement("span", { class: "tv-fb-divider", role: "separator", "aria-orientation": "vertical" });
    this.more = buildElement(
      "button",
      {
        type: "button",
        class: "tv-fb-button is-more",
        "data-fk": "format:more",
        "aria-label": uiText("ui.formatbar.more"),
        title: uiText("ui.formatbar.more"),
        "aria-haspopup": "menu",
        tabindex: -1,
        hidden: true,
        on: { mousedown: (event) => event.preventDefault(), click: () => this.openMore() },
      },
      buildElement("span", { class: "tv-fb-glyph", "aria-hidden": "true" }, "…"),
    );
    const inline = this.buttons.filter((button) => button.group === "inline").map((button) => button.element);
    const block = this.buttons.filter((button) => button.group === "block").map((button) => button.element);
    this.root = buildElement(
      "div",
      {
        class: "tv-pop tv-formatbar",
        role: "toolbar",
        "aria-label": uiText("ui.formatbar.format"),
        "aria-orientation": "horizontal",
        hidden: true,
        on: {
          keydown: (event) => this.onKey(event as KeyboardEvent),
          focusout: (event) => this.onFocusOut(event as FocusEvent),
        },
      },
      inline,
      this.divider,
      block,
      this.more,
    );
    this.labelButtons();
    document.body.append(this.root);
  }

  private labelButtons(): void {
    for (const button of this.buttons) {
      const name = uiText(button.key);
      const hint = button.id === "heading" || button.id === "clear" ? null : this.config.hint(button.id);
      button.element.setAttribute("aria-label", name);
      button.element.title = hint === null ? name : uiText("ui.formatbar.name_and_keys", { name, keys: hint });
      if (button.id === "heading") button.element.setAttribute("aria-haspopup", "menu");
    }
  }

  /** Whether the bar should show for the view now. */
  private shouldShow(view: EditorView): boolean {
    // Any other selection ends a dismissal, a caret too.
    if (this.dismissed?.view === view) {
      if (this.dismissed.selection.eq(view.state.selection)) return false;
      this.dismissed = null;
    }
    // The cheap questions first: with a caret (most keys) the bar stays hidden at once.
    if (view.state.selection.main.empty) return false;
    const config = this.config;
    const ownMenu = this.menuFor === view && isMenuOpen();
    if (!config.enabled() || (config.busy() && !ownMenu)) return false;
    if (this.pressed === view) return false;
    const active = document.activeElement;
    const focused = view.hasFocus || ownMenu || (this.view === view && active !== null && this.root.contains(active));
    return focused && !view.state.selection.main.empty && config.isMarkdown(view);
  }

  /** Shows, updates and places the bar for the view, or hides it. */
  refresh(view: EditorView): void {
    if (!this.shouldShow(view)) {
      if (this.view === view || this.view === null) this.hide();
      return;
    }
    const changedView = this.view !== view;
    this.view = view;
    if (changedView) this.labelButtons();
    this.updatePressed(view);
    // The editor's layout is read in its measure phase: never during one of its updates.
    this.placing = view;
    view.requestMeasure({
      key: this,
      read: (current) => selectionBox(current),
      write: (box) => {
        if (this.placing === view) this.placing = null;
        if (this.view !== view) return;
        if (!box) {
          this.root.hidden = true;
          return;
        }
        this.root.hidden = false;
        // Reading the bar's size lays the page out again after the editor's own writes: only
        // when the buttons were fitted anew.
        if (this.fit() || !this.size) this.size = { width: this.root.offsetWidth, height: this.root.offsetHeight };
        placeAt(this.root, box, GAP, "above", this.size);
      },
    });
  }

  private updatePressed(view: EditorView): void {
    const state = view.state;
    const tree = pressedTree(view);
    const last = this.pressedFor;
    if (last && last.view === view && last.doc === state.doc && last.selection === state.selection && last.tree === tree) return;
    this.pressedFor = { view, doc: state.doc, selection: state.selection, tree };
    // The selected lines are read once for all the block buttons.
    const blocks = blockStates(state, BLOCK_PRESSED);
    const level = blocks.level;
    this.headingLevel = level;
    for (const button of this.buttons) {
      let pressed: boolean | null = null;
      if (button.id === "heading") {
        pressed = level !== null && level > 0;
        const shown = pressed ? `H${level}` : "¶";
        // Writing the same text again replaces the span's text node: a DOM change on every key.
        if (this.level.textContent !== shown) this.level.textContent = shown;
      } else if (button.id === "link" || button.id === "clear") pressed = null;
      else if (button.group === "inline") pressed = inlineFormatActive(state, button.id as InlineFormat, tree);
      else pressed = blocks.active.has(button.id as BlockFormat);
      const value = pressed === null ? null : String(pressed);
      if (button.element.getAttribute("aria-pressed") === value) continue;
      if (value === null) button.element.removeAttribute("aria-pressed");
      else button.element.setAttribute("aria-pressed", value);
    }
  }

  /** Hides buttons from the end until the bar fits the window; "More" holds them. Whether it fitted them anew. */
  private fit(): boolean {
    // The buttons' widths change only with the window, the level shown and the language (which builds the bar anew).
    const key = `${window.innerWidth} ${this.level.textContent}`;
    if (key === this.fitted) return false;
    this.fitted = key;
    for (const button of this.buttons) button.element.hidden = false;
    this.more.hidden = true;
    this.divider.hidden = false;
    const room = window.innerWidth - WIDTH_MARGIN;
    if (this.root.offsetWidth > room) {
      this.more.hidden = false;
      for (let i = this.buttons.length - 1; i >= 0 && this.root.offsetWidth > room; i--) {
        this.buttons[i]!.element.hidden = true;
        this.divider.hidden = !(this.visibleOf("inline").length && this.visibleOf("block").length);
      }
    }
    this.divider.hidden = !(this.visibleOf("inline").length && this.visibleOf("block").length);
    const visible = this.visibleButtons();
    visible.forEach((element, i) => (element.tabIndex = i === 0 ? 0 : -1));
    return true;
  }

  private visibleOf(group: "inline" | "block"): Button[] {
    return this.buttons.filter((button) => button.group === group && !button.element.hidden);
  }

  private visibleButtons(): HTMLButtonElement[] {
    return [...this.buttons.map((button) => button.element), this.more].filter((element) => !element.hidden);
  }

  private pointerDown(view: EditorView): void {
    this.pressed = view;
    if (this.view === view) this.hide();
    const release = () => {
      window.removeEventListener("mouseup", release, true);
      if (this.pressed !== view) return;
      this.pressed = null;
      // The editor takes the new selection first.
      setTimeout(() => this.refresh(view), 0);
    };
    window.addEventListener("mouseup", release, true);
  }

  /** Alt+F10: the focus goes to the bar's first button. */
  private focusIn(view: EditorView): boolean {
    if (this.view !== view || this.root.hidden) return false;
    this.visibleButtons()[0]?.focus();
    return true;
  }

  private press(id: ButtonId): void {
    const view = this.view;
    if (!view) return;
    if (id === "heading") {
      this.openHeadingMenu(this.buttons.find((button) => button.id === "heading")!.element);
      return;
    }
    this.config.run(view, id);
  }

  private levelItems(view: EditorView): MenuItem[] {
    return LEVELS.map(([action, key, level]) => ({
      label: uiText(key),
      hint: this.config.hint(action),
      radio: true,
      checked: this.headingLevel === level,
      action: () => this.config.run(view, action),
    }));
  }

  private openMenu(items: MenuItem[], opener: HTMLElement): void {
    const view = this.view;
    if (!view) return;
    const box = opener.getBoundingClientRect();
    const keyboard = document.activeElement === opener;
    this.menuFor = view;
    showPopupMenu(items, box.left, box.bottom + 2, {
      label: uiText("ui.formatbar.format"),
      returnFocus: keyboard ? opener : null,
      onClose: (returned) => {
        this.menuFor = null;
        if (!returned && !this.root.contains(document.activeElement)) view.focus();
        this.refresh(view);
      },
    });
  }

  private openHeadingMenu(opener: HTMLElement): void {
    if (this.view) this.openMenu(this.levelItems(this.view), opener);
  }

  private openMore(): void {
    const view = this.view;
    if (!view) return;
    const items: MenuItem[] = [];
    for (const button of this.buttons) {
      if (!button.element.hidden) continue;
      const label = uiText(button.key);
      if (button.id === "heading") items.push({ label, submenu: this.levelItems(view) });
      else {
        const id = button.id;
        items.push({ label, hint: id === "clear" ? null : this.config.hint(id), action: () => this.config.run(view, id) });
      }
    }
    this.openMenu(items, this.more);
  }

  private onKey(event: KeyboardEvent): void {
    const visible = this.visibleButtons();
    const index = visible.indexOf(document.activeElement as HTMLButtonElement);
    let next: number | null = null;
    switch (event.key) {
      case "ArrowRight":
        next = (index + 1) % visible.length;
        break;
      case "ArrowLeft":
        next = index <= 0 ? visible.length - 1 : index - 1;
        break;
      case "Home":
        next = 0;
        break;
      case "End":
        next = visible.length - 1;
        break;
      case "ArrowDown": {
        const current = visible[index];
        if (current === this.more) this.openMore();
        else if (current?.classList.contains("is-heading")) this.openHeadingMenu(current);
        else return;
        event.preventDefault();
        return;
      }
      case "Escape": {
        event.preventDefault();
        event.stopPropagation();
        const view = this.view;
        this.hide();
        if (view) {
          this.dismissed = { view, selection: view.state.selection };
          view.focus();
        }
        return;
      }
      default:
        return;
    }
    event.preventDefault();
    for (const element of visible) element.tabIndex = -1;
    visible[next]!.tabIndex = 0;
    visible[next]!.focus();
  }

  private onFocusOut(event: FocusEvent): void {
    const to = event.relatedTarget instanceof Node ? event.relatedTarget : null;
    const view = this.view;
    if (!view || (to && (this.root.contains(to) || view.contentDOM.contains(to) || menuContains(to)))) return;
    // A menu opening takes the focus after this event; its own check keeps the bar.
    if (this.menuFor === view) return;
    this.hide();
  }
}
