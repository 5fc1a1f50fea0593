// Which chords the page runs itself (editor actions) and which it hands to the host as
// `shortcut`: the default keymap, the host's `keymap` message over it, and the routing of one
// key press.
import { isRecord, own } from "../bridge/host_messages";
import { chordFromEvent, macChord, normalizeChord, tabNumberChord, type KeyData } from "./chords";

/** The actions a host `command` may run in the page, in the order of the action table. */
export const EDITOR_ACTIONS = [
  "find",
  "findReplace",
  "widthNarrower",
  "widthWider",
  "widthFull",
  "undoAgentChange",
  "redoAgentChange",
  "agentHistory",
  "bold",
  "italic",
  "strikethrough",
  "highlight",
  "inlineCode",
  "link",
  "heading1",
  "heading2",
  "heading3",
  "heading4",
  "heading5",
  "heading6",
  "normalText",
  "bulletList",
  "numberedList",
  "taskList",
  "quote",
  "pastePlainText",
  "toggleLineNumbers",
  "toggleWordCount",
] as const;
export type EditorAction = (typeof EDITOR_ACTIONS)[number];

export function isEditorAction(value: unknown): value is EditorAction {
  return (EDITOR_ACTIONS as readonly unknown[]).includes(value);
}

/** Chords the page hands to the host by default. */
export const DEFAULT_FORWARD_CHORDS: readonly string[] = [
  "ctrl+n",
  "ctrl+o",
  "ctrl+s",
  "ctrl+shift+s",
  "ctrl+w",
  "ctrl+shift+t",
  "ctrl+tab",
  "ctrl+shift+tab",
  "ctrl+comma",
  "ctrl+plus",
  "ctrl+minus",
  "ctrl+0",
];

/** Each editor action's default chord (null: none), in the action table's order. */
export const DEFAULT_EDITOR_CHORDS: Readonly<Record<EditorAction, string | null>> = {
  find: "ctrl+f",
  findReplace: "ctrl+h",
  widthNarrower: "ctrl+alt+arrowleft",
  widthWider: "ctrl+alt+arrowright",
  widthFull: "ctrl+alt+f",
  undoAgentChange: "ctrl+alt+z",
  redoAgentChange: "ctrl+alt+shift+z",
  agentHistory: null,
  bold: "ctrl+b",
  italic: "ctrl+i",
  strikethrough: "ctrl+shift+x",
  highlight: "ctrl+shift+h",
  inlineCode: "ctrl+e",
  link: "ctrl+k",
  heading1: "ctrl+shift+1",
  heading2: "ctrl+shift+2",
  heading3: "ctrl+shift+3",
  heading4: "ctrl+shift+4",
  heading5: "ctrl+shift+5",
  heading6: "ctrl+shift+6",
  normalText: "ctrl+shift+0",
  bulletList: "ctrl+shift+8",
  numberedList: "ctrl+shift+7",
  taskList: "ctrl+shift+9",
  quote: "ctrl+shift+period",
  pastePlainText: "ctrl+shift+v",
  toggleLineNumbers: null,
  toggleWordCount: null,
};

/** The resolved keymap: chords handed to the host, and chords the page runs. */
export interface Keymap {
  readonly forward: ReadonlySet<string>;
  readonly editor: ReadonlyMap<string, EditorAction>;
}

/** The keymap of a `keymap` message over the defaults; the defaults alone for none. */
export function resolveKeymap(message: unknown, mac: boolean): Keymap {
  const fields = isRecord(message) ? message : {};
  const listed = own(fields, "forward");
  const forwardTexts = Array.isArray(listed)
    ? listed.filter((chord): chord is string => typeof chord === "string")
    : DEFAULT_FORWARD_CHORDS.map((chord) => macChord(chord, mac));
  const forward = new Set(forwardTexts.map(normalizeChord).filter((chord): chord is string => chord !== null));

  const given = own(fields, "editor");
  const overrides = isRecord(given) ? given : {};
  const editor = new Map<string, EditorAction>();
  for (const action of EDITOR_ACTIONS) {
    const defaultChord = DEFAULT_EDITOR_CHORDS[action];
    let chord: string | null = defaultChord === null ? null : macChord(defaultChord, mac);
    if (Object.hasOwn(overrides, action)) {
      const override = overrides[action];
      if (override === null) chord = null;
      else if (typeof override === "string") chord = override;
    }
    const normalized = chord === null ? null : normalizeChord(chord);
    // Walking the table in order: an action later in the table wins a shared chord.
    if (normalized !== null) editor.set(normalized, action);
  }
  return { forward, editor };
}

/** What a key press does: an editor action, a chord for the host, or nothing. */
export type KeyRoute =
  | { readonly kind: "editor"; readonly action: EditorAction }
  | { readonly kind: "forward"; readonly chord: string };

export function routeKeyEvent(event: KeyData, keymap: Keymap, mac: boolean): KeyRoute | null {
  // The tab keys always go to the host, whatever the keymap says.
  const tab = tabNumberChord(event, mac);
  if (tab !== null) return { kind: "forward", chord: tab };
  const chord = chordFromEvent(event, mac);
  if (chord === null) return null;
  const action = keymap.editor.get(chord);
  if (action !== undefined) return { kind: "editor", action };
  if (keymap.forward.has(chord)) return { kind: "forward", chord };
  return null;
}

/** The first chord the keymap maps to `action`, or null. */
export function chordOfAction(keymap: Keymap, action: EditorAction): string | null {
  for (const [chord, mapped] of keymap.editor) if (mapped === action) return chord;
  return null;
}
