// One editor view's spell checking: shortly after the text, the rendered range or the syntax tree
// changed, the masked lines around what shows go to the host (those not answered already), and
// the cached answers become underlines. The page's spell client is shared by every view.
import { syntaxTree } from "@codemirror/language";
import { RangeSetBuilder, StateEffect, type EditorState, type Extension } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { closeMenu, contextMenuTaken, takeContextMenu } from "../dom/popup_menu";
import { maskedSpans } from "./masking";
import type { SpellClient, SpellView } from "./spell_client";
import type { SpellError } from "./spell_cache";

/** How long the view waits after a change before it asks. */
export const CHECK_DELAY_MS = 300;
/** Lines checked beyond the rendered range on each side. */
export const LINES_AROUND = 40;

const underline = Decoration.mark({ class: "cm-spell" });
const redrawn = StateEffect.define<null>();

/** An error placed in the document. */
export interface PlacedError {
  readonly from: number;
  readonly to: number;
}

/** What a view's plugin needs besides its view. */
export interface SpellPluginOptions {
  readonly client: SpellClient;
  readonly words: boolean;
  /** Opens the spell menu at a position (the context-menu handler's way to it). */
  openMenu(view: EditorView, pos: number, x: number, y: number): boolean;
  /** After the underlines changed: the table cells' marks follow. */
  afterRedraw?(view: EditorView, update: ViewUpdate, asked: boolean): void;
}

/** The first and last line numbers of what the view renders. */
function renderedLines(view: EditorView): { first: number; last: number } {
  const doc = view.state.doc;
  const { from, to } = view.viewport;
  return { first: doc.lineAt(from).number, last: doc.lineAt(to).number };
}

/** The cached errors of lines `first`..`last` as document ranges, ignored words left out. */
export function placedErrors(
  state: EditorState,
  client: SpellClient,
  words: boolean,
  first: number,
  last: number,
  visible: readonly { from: number; to: number }[] | null,
): PlacedError[] {
  const out: PlacedError[] = [];
  for (const span of maskedSpans(state, first, last, words, visible)) {
    const errors: readonly SpellError[] | undefined = client.cache.cache.get(span.text);
    if (!errors) continue;
    for (const error of errors) {
      const from = span.from + error.start;
      const to = from + error.length;
      if (client.ignored.size && client.ignored.has(state.sliceDoc(from, to))) continue;
      out.push({ from, to });
    }
  }
  return out;
}

export class SpellPluginValue implements SpellView {
  decorations: DecorationSet = Decoration.none;
  private timer: unknown = null;
  private destroyed = false;

  constructor(
    readonly view: EditorView,
    readonly options: SpellPluginOptions,
  ) {
    options.client.views.add(this);
    // A listener of its own, not an editor event handler: WebKitGTK hands the event over with its
    // default already prevented, and the editor leaves such events alone.
    view.contentDOM.addEventListener("contextmenu", this.onContextMenu);
    this.decorations = this.build();
    this.schedule();
  }

  get words(): boolean {
    return this.options.words;
  }

  update(update: ViewUpdate): void {
    const treeChanged = syntaxTree(update.startState) !== syntaxTree(update.state);
    const changed = update.docChanged || update.viewportChanged || treeChanged;
    const asked = update.transactions.some((tr) => tr.effects.some((effect) => effect.is(redrawn)));
    if (!changed && !asked) return;
    this.decorations = this.build();
    this.options.afterRedraw?.(this.view, update, asked);
    if (changed) this.schedule();
  }

  refresh(recheck: boolean): void {
    if (this.destroyed) return;
    this.view.dispatch({ effects: redrawn.of(null) });
    if (recheck) this.schedule();
  }

  destroy(): void {
    this.destroyed = true;
    this.view.contentDOM.removeEventListener("contextmenu", this.onContextMenu);
    this.options.client.views.delete(this);
    if (this.timer !== null) this.options.client.timers.clearTimeout(this.timer);
  }

  /** A right click inside an underline opens the spell menu; only a menu's taking counts. */
  private readonly onContextMenu = (event: MouseEvent): void => {
    if (!this.options.client.enabled || contextMenuTaken(event)) return;
    if (!(event.target instanceof Element) || !event.target.closest(".cm-spell")) return;
    const pos = this.view.posAtCoords({ x: event.clientX, y: event.clientY });
    if (pos === null || !this.underlineAt(pos)) return;
    takeContextMenu(event);
    closeMenu(false);
    this.options.openMenu(this.view, pos, event.clientX, event.clientY);
  };

  /** The underline lying at `pos` (its ends included), or null. */
  underlineAt(pos: number): PlacedError | null {
    let found: PlacedError | null = null;
    this.decorations.between(pos, pos, (from, to) => {
      found = { from, to };
      return false;
    });
    return found;
  }

  private schedule(): void {
    if (this.timer !== null) this.options.client.timers.clearTimeout(this.timer);
    this.timer = this.options.client.timers.setTimeout(() => {
      this.timer = null;
      // From the view's next measure, once it has laid out what shows: a long line's visible
      // ranges are known only then, and before it every piece of the line would be asked.
      if (!this.destroyed) this.view.requestMeasure({ key: this, read: () => null, write: () => this.check() });
    }, CHECK_DELAY_MS);
  }

  /** Sends the texts around the rendered range that the cache does not know yet. */
  check(): void {
    const client = this.options.client;
    if (this.destroyed || !client.enabled) return;
    const { first, last } = renderedLines(this.view);
    const lines = this.view.state.doc.lines;
    const from = Math.max(1, first - LINES_AROUND);
    const to = Math.min(lines, last + LINES_AROUND);
    const spans = maskedSpans(this.view.state, from, to, this.words, this.view.visibleRanges);
    client.check(client.cache.newChunks(spans.map((span) => span.text)));
  }

  private build(): DecorationSet {
    const client = this.options.client;
    if (!client.enabled || client.cache.cache.size === 0) return Decoration.none;
    const { first, last } = renderedLines(this.view);
    const builder = new RangeSetBuilder<Decoration>();
    for (const error of placedErrors(this.view.state, client, this.words, first, last, this.view.visibleRanges)) {
      builder.add(error.from, error.to, underline);
    }
    return builder.finish();
  }
}

export const spellPlugin = ViewPlugin.define<SpellPluginValue, SpellPluginOptions>(
  (view, options) => new SpellPluginValue(view, options!),
  {
    decorations: (value) => value.decorations,
  },
);

/** The spell plugin with its options, for one view. */
export function spellPluginExtension(options: SpellPluginOptions): Extension {
  return spellPlugin.of(options);
}
