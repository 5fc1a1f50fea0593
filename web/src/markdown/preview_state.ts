// The state the live preview's two layers read besides the document and its tree: whether the
// editor has focus, the callouts whose fold the user flipped, and an effect that redraws both.
import { StateEffect, StateField } from "@codemirror/state";
import { EditorView } from "@codemirror/view";

/** Sets the focus flag. */
export const setPreviewFocus = StateEffect.define<boolean>();

/** Whether the editor has focus (false at start). */
export const previewFocus = StateField.define<boolean>({
  create: () => false,
  update(value, tr) {
    for (const effect of tr.effects) if (effect.is(setPreviewFocus)) value = effect.value;
    return value;
  },
});

/** Flips the fold of the callout whose head line starts at the position. */
export const toggleFold = StateEffect.define<number>({ map: (pos, changes) => changes.mapPos(pos) });

/** Head-line starts of callouts whose fold the user flipped, moved with edits. */
export const foldToggles = StateField.define<readonly number[]>({
  create: () => [],
  update(value, tr) {
    let next = tr.docChanged ? value.map((pos) => tr.changes.mapPos(pos)) : value;
    for (const effect of tr.effects) {
      if (!effect.is(toggleFold)) continue;
      next = next.includes(effect.value) ? next.filter((pos) => pos !== effect.value) : [...next, effect.value];
    }
    return next;
  },
});

/** Makes both layers rebuild (after a save as, a render-HTML change and the like). */
export const refreshPreview = StateEffect.define<null>();

/** The focus flag follows the editor's focus. */
const focusTracking = EditorView.focusChangeEffect.of((_state, focusing) => setPreviewFocus.of(focusing));

/** The fields the preview reads; the document view puts them in every editor. */
export function previewFields() {
  return [previewFocus, foldToggles, focusTracking];
}
