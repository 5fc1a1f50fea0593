// The brief marks over text that an agent or the disk put in: each flash has an id, its
// decorations move with later edits, and they go when its time is up. The length is the
// settings' `flashSeconds`, published to the stylesheet as `--tv-flash-duration`.
import { Prec, StateEffect, StateField, type ChangeSet, type Extension, type Text } from "@codemirror/state";
import { Decoration, EditorView, type DecorationSet } from "@codemirror/view";
import type { Timers } from "../bridge/shell_client";
import { FLASH_SECONDS } from "../state/settings";
import { flashRanges } from "./flash_ranges";

const DEFAULT_SECONDS = 5;
/** How long after the fade the marks stay, so that the fade ends before they go. */
const END_SLACK_MS = 100;

class FlashSpec {
  constructor(readonly id: number) {}
}

const addFlash = StateEffect.define<DecorationSet>({ map: (set, changes) => set.map(changes) });
const removeFlash = StateEffect.define<number>();

const flashField = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(set, transaction) {
    let next = set.map(transaction.changes);
    for (const effect of transaction.effects) {
      if (effect.is(addFlash)) {
        const ranges: ReturnType<DecorationSet["iter"]> = effect.value.iter();
        const added = [];
        for (; ranges.value; ranges.next()) added.push(ranges.value.range(ranges.from, ranges.to));
        next = next.update({ add: added, sort: true });
      } else if (effect.is(removeFlash)) {
        const id = effect.value;
        next = next.update({ filter: (_from, _to, value) => (value.spec["flash"] as FlashSpec).id !== id });
      }
    }
    return next;
  },
  // Above every other decoration: the higher precedence makes the inner element.
  provide: (field) => Prec.highest(EditorView.decorations.from(field)),
});

/** The flash marks of a view: one field for all its flashes. */
export const flashMarks: Extension = flashField;

export interface Flash {
  readonly id: number;
  /** Adds the flash's decorations; none when flashes are off. */
  readonly effects: readonly StateEffect<unknown>[];
}

export class FlashMarks {
  private seconds = DEFAULT_SECONDS;
  private nextId = 1;

  constructor(
    private readonly timers: Timers,
    private readonly root: HTMLElement,
  ) {
    root.style.setProperty("--tv-flash-duration", `${this.seconds}s`);
  }

  get length(): number {
    return this.seconds;
  }

  /** Takes a length of the settings; any other value keeps the one in force. */
  setLength(value: unknown): void {
    if (!(FLASH_SECONDS as readonly unknown[]).includes(value)) return;
    this.seconds = value as number;
    this.root.style.setProperty("--tv-flash-duration", `${this.seconds}s`);
  }

  /** A flash over what `changes` put into `doc` (the document they made). */
  flash(changes: ChangeSet, doc: Text): Flash {
    const id = this.nextId++;
    if (this.seconds === 0) return { id, effects: [] };
    const spec = new FlashSpec(id);
    const decorations = flashRanges(changes, doc).map((range) =>
      range.kind === "mark"
        ? Decoration.mark({ class: "cm-flash", flash: spec }).range(range.from, range.to)
        : Decoration.line({ class: "cm-flash-line", flash: spec }).range(range.from),
    );
    return { id, effects: decorations.length ? [addFlash.of(Decoration.set(decorations, true))] : [] };
  }

  /** Takes the flash's marks away once its time is up, if the view is still in the page. */
  end(view: EditorView, id: number): void {
    if (this.seconds === 0) return;
    this.timers.setTimeout(() => {
      if (view.dom.isConnected) view.dispatch({ effects: removeFlash.of(id) });
    }, this.seconds * 1000 + END_SLACK_MS);
  }
}
