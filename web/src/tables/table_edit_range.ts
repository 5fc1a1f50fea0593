// The range a table menu's "edit as Markdown" opened: while a table lies inside it, the table
// shows as source text. It follows every change and ends as soon as the main selection leaves it.
import { StateEffect, StateField } from "@codemirror/state";

export interface EditRange {
  readonly from: number;
  readonly to: number;
}

export const setEditAsMarkdown = StateEffect.define<EditRange | null>();

export const editAsMarkdownRange = StateField.define<EditRange | null>({
  create: () => null,
  update(range, tr) {
    for (const effect of tr.effects) if (effect.is(setEditAsMarkdown)) return effect.value;
    if (!range) return null;
    const mapped = { from: tr.changes.mapPos(range.from, -1), to: tr.changes.mapPos(range.to, 1) };
    const head = tr.state.selection.main;
    if (head.from < mapped.from || head.to > mapped.to) return null;
    return mapped;
  },
});
