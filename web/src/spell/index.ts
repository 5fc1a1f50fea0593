// The page's spell checking put together: the client the dispatcher feeds, the extension a
// document view takes for its spell mode, and what the table widget's Markdown cells get.
import { syntaxTree } from "@codemirror/language";
import type { Extension } from "@codemirror/state";
import type { EditorView, ViewUpdate } from "@codemirror/view";
import type { Timers } from "../bridge/shell_client";
import { cellSpellHooks, tableWidgetsOf, type CellSpellHooks, type TableWidget } from "../tables/table_widget";
import { markMisspelledWords, unmarkWords } from "./mark_words";
import { SpellClient } from "./spell_client";
import { openSpellMenu, type SpellMenuContext } from "./spell_menu";
import { placedErrors, spellPlugin, spellPluginExtension, type PlacedError } from "./spell_plugin";
import "./spell.css";

export { SpellClient } from "./spell_client";
export { SpellCache } from "./spell_cache";
export { markMisspelledWords } from "./mark_words";
export { openSpellMenu } from "./spell_menu";

/** The cached error ranges lying wholly inside [from, to] of the view's text; none when disabled. */
export function spellErrorsIn(client: SpellClient, view: EditorView, from: number, to: number): PlacedError[] {
  if (!client.enabled || client.cache.cache.size === 0) return [];
  const doc = view.state.doc;
  from = Math.max(0, from);
  to = Math.min(doc.length, to);
  if (to < from) return [];
  const words = view.plugin(spellPlugin)?.words ?? false;
  return placedErrors(view.state, client, words, doc.lineAt(from).number, doc.lineAt(to).number, null).filter(
    (error) => error.from >= from && error.to <= to,
  );
}

export interface SpellPartsOptions extends Omit<SpellMenuContext, "client"> {
  send(message: Record<string, unknown>): void;
  readonly timers: Timers;
}

/** The words marked in each static cell's content, so a refresh touches only cells that change. */
const markedWords = new WeakMap<HTMLElement, string>();
/** Widgets whose whole source the syntax tree has reached once. */
const treeReached = new WeakSet<TableWidget>();

export class SpellParts {
  readonly client: SpellClient;
  private readonly menu: SpellMenuContext;

  constructor(options: SpellPartsOptions) {
    this.client = new SpellClient({ send: options.send, timers: options.timers });
    this.menu = { ...options, client: this.client };
  }

  /** A document view's spell extension: `words` for plain text, else Markdown's prose masking. */
  extension(mode: "prose" | "words", mainView: () => EditorView | null): Extension {
    const plugin = spellPluginExtension({
      client: this.client,
      words: mode === "words",
      openMenu: (view, pos, x, y) => openSpellMenu(this.menu, view, pos, x, y, false),
      afterRedraw: (view, update, asked) => this.refreshTables(view, update, asked),
    });
    if (mode === "words") return plugin;
    return [plugin, cellSpellHooks.of(this.cellHooks(mainView))];
  }

  private cellHooks(mainView: () => EditorView | null): CellSpellHooks {
    return {
      mark: (content) => {
        const view = mainView();
        const widget = view ? tableWidgetsOf(view).find((candidate) => candidate.dom.contains(content)) : undefined;
        // The widget drew the content afresh: no marks are left in it.
        markedWords.delete(content);
        if (view && widget) this.markCell(view, widget, content, null);
      },
      menu: (widget, _word, x, y) => {
        const editor = widget.active?.editor;
        if (!editor || !this.client.enabled) return false;
        const pos = editor.posAtCoords({ x, y }) ?? editor.state.selection.main.head;
        return openSpellMenu(this.menu, editor, pos, x, y, true);
      },
      editor: () =>
        spellPluginExtension({
          client: this.client,
          words: false,
          openMenu: (view, pos, x, y) => openSpellMenu(this.menu, view, pos, x, y, false),
        }),
    };
  }

  /** Brings the marks of a view's table cells up to date where the check or the text changed. */
  private refreshTables(view: EditorView, update: ViewUpdate, asked: boolean): void {
    // The widgets' DOM follows this update only after the plugins ran.
    view.requestMeasure({
      read: () => null,
      write: () => {
        for (const widget of tableWidgetsOf(view)) {
          const from = widget.tableFrom();
          if (from < 0) continue;
          const to = from + widget.source.length;
          let touched = asked || !treeReached.has(widget);
          if (!touched && update.docChanged) {
            update.changes.iterChangedRanges((_fa, _ta, fromB, toB) => {
              if (fromB <= to && toB >= from) touched = true;
            });
          }
          if (!touched) continue;
          const errors = spellErrorsIn(this.client, view, from, to);
          for (let row = 0; row < widget.rows; row++) {
            for (let col = 0; col < widget.columns; col++) {
              if (widget.active && widget.active.row === row && widget.active.col === col) continue;
              const content = widget.cells[row]?.[col]?.firstElementChild;
              if (content instanceof HTMLElement) this.markCell(view, widget, content, { from, errors, row, col });
            }
          }
          if (syntaxTree(view.state).length >= to) treeReached.add(widget);
        }
      },
    });
  }

  /** Marks one static cell with the words the check found in its source. */
  private markCell(
    view: EditorView,
    widget: TableWidget,
    content: HTMLElement,
    known: { from: number; errors: readonly PlacedError[]; row: number; col: number } | null,
  ): void {
    let words: string[] = [];
    const cellElement = content.parentElement;
    const row = known?.row ?? Number(cellElement?.dataset["row"]);
    const col = known?.col ?? Number(cellElement?.dataset["col"]);
    const cell = widget.model.rows[row]?.cells[col];
    const from = known?.from ?? widget.tableFrom();
    if (cell && from >= 0) {
      const cellFrom = from + cell.from;
      const cellTo = from + cell.to;
      const errors = known?.errors ?? spellErrorsIn(this.client, view, cellFrom, cellTo);
      words = errors.filter((error) => error.from >= cellFrom && error.to <= cellTo).map((error) => view.state.sliceDoc(error.from, error.to));
    }
    const key = [...new Set(words)].sort().join("\n");
    const before = markedWords.get(content);
    if (before === key || (before === undefined && key === "")) {
      markedWords.set(content, key);
      return;
    }
    if (before !== undefined) unmarkWords(content);
    markMisspelledWords(content, words, this.client.ignored);
    markedWords.set(content, key);
  }
}
