// Key presses as chords: the held modifiers in the order ctrl, cmd, alt, shift, then the key,
// joined by "+" ("ctrl+shift+period"). The rules of both platforms stay here and are chosen by
// the `mac` argument: the page learns the host's platform only from its host message.

/** What a chord is made of: the fields of a keyboard event that the rules read. */
export interface KeyData {
  readonly key: string;
  readonly code: string;
  readonly ctrlKey: boolean;
  readonly altKey: boolean;
  readonly shiftKey: boolean;
  readonly metaKey: boolean;
}

/** Keys whose character has a name in chords. */
const KEY_NAMES: Readonly<Record<string, string>> = {
  "+": "plus",
  "=": "plus",
  "-": "minus",
  ",": "comma",
  ".": "period",
  " ": "space",
};

/** Keys that never make a chord on their own. */
const NO_CHORD_KEYS: ReadonlySet<string> = new Set([
  "Control",
  "Alt",
  "AltGraph",
  "Shift",
  "Meta",
  "OS",
  "CapsLock",
  "NumLock",
  "ScrollLock",
  "Fn",
  "Dead",
  "Unidentified",
  "Process",
]);

/** Physical letter and digit keys, read where the layout would print another character. */
const LETTER_OR_DIGIT_CODE = /^(?:Key([A-Z])|Digit([0-9]))$/;
const DIGIT_OR_PERIOD_CODE = /^(?:Digit([0-9])|Period)$/;
const TAB_NUMBER_CODE = /^(?:Digit|Numpad)([1-9])$/;
const LETTER_OR_DIGIT = /^[\p{L}\p{N}]$/u;

function joinChord(event: KeyData, key: string, shiftCounts: boolean): string {
  const parts: string[] = [];
  if (event.ctrlKey) parts.push("ctrl");
  if (event.metaKey) parts.push("cmd");
  if (event.altKey) parts.push("alt");
  if (event.shiftKey && shiftCounts) parts.push("shift");
  parts.push(key);
  return parts.join("+");
}

/** The chord of a key press, or null for a press that makes none. */
export function chordFromEvent(event: KeyData, mac: boolean): string | null {
  if (event.metaKey && !mac) return null;
  // WebKitGTK names no key for Shift+Tab (the keysym ISO_Left_Tab): its code still says Tab. The
  // fields are copied one by one: a key event's are getters, which a spread would not copy.
  if (event.key === "Unidentified" && event.code === "Tab") {
    const { code, ctrlKey, altKey, shiftKey, metaKey } = event;
    return chordFromEvent({ key: "Tab", code, ctrlKey, altKey, shiftKey, metaKey }, mac);
  }
  if (NO_CHORD_KEYS.has(event.key)) return null;
  const physical = LETTER_OR_DIGIT_CODE.exec(event.code);
  if (mac && event.altKey && physical) {
    // Option changes the character on a Mac ("™" for Option+2); the key is what is pressed.
    return joinChord(event, (physical[1] ?? physical[2]!).toLowerCase(), true);
  }
  const digit = DIGIT_OR_PERIOD_CODE.exec(event.code);
  if (event.shiftKey && !event.altKey && (event.ctrlKey || (mac && event.metaKey)) && digit) {
    // Shift turns "1" into "!" on the layout: the chord names the key.
    return joinChord(event, digit[1] ?? "period", true);
  }
  if (event.code === "NumpadAdd") return joinChord(event, "plus", false);
  if (event.code === "NumpadSubtract") return joinChord(event, "minus", false);
  const named = Object.hasOwn(KEY_NAMES, event.key) ? KEY_NAMES[event.key] : undefined;
  if (named !== undefined) return joinChord(event, named, named === "space");
  if ([...event.key].length === 1) {
    const key = event.key.toLowerCase();
    return joinChord(event, key, LETTER_OR_DIGIT.test(key));
  }
  return joinChord(event, event.key.toLowerCase(), true);
}

/** The chord of the primary modifier and a digit 1 to 9 (the tab keys), or null. */
export function tabNumberChord(event: KeyData, mac: boolean): string | null {
  const primaryOnly = mac ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
  if (!primaryOnly || event.altKey || event.shiftKey) return null;
  const digit = TAB_NUMBER_CODE.exec(event.code);
  return digit ? `${mac ? "cmd" : "ctrl"}+${digit[1]}` : null;
}

/** Chords whose macOS form differs from cmd in place of ctrl. */
const MAC_FORMS: Readonly<Record<string, string>> = {
  "ctrl+h": "cmd+alt+f",
  "ctrl+alt+f": "cmd+alt+w",
  "ctrl+shift+1": "cmd+alt+1",
  "ctrl+shift+2": "cmd+alt+2",
  "ctrl+shift+3": "cmd+alt+3",
  "ctrl+shift+4": "cmd+alt+4",
  "ctrl+shift+5": "cmd+alt+5",
  "ctrl+shift+6": "cmd+alt+6",
  "ctrl+shift+0": "cmd+alt+0",
};

/** A default chord in the form of the host's platform. */
export function macChord(chord: string, mac: boolean): string {
  if (!mac || chord === "" || chord === "ctrl+tab" || chord === "ctrl+shift+tab" || !chord.startsWith("ctrl+")) {
    return chord;
  }
  return MAC_FORMS[chord] ?? `cmd+${chord.slice("ctrl+".length)}`;
}

const MODIFIER_WORDS: Readonly<Record<string, string>> = {
  ctrl: "ctrl",
  control: "ctrl",
  cmd: "cmd",
  meta: "cmd",
  command: "cmd",
  alt: "alt",
  option: "alt",
  shift: "shift",
};
const MODIFIER_ORDER = ["ctrl", "cmd", "alt", "shift"];

/** The canonical form of a chord as someone wrote it ("Option+Cmd+F" → "cmd+alt+f"), or null. */
export function normalizeChord(text: string): string | null {
  if (text === "") return null;
  const parts = text.toLowerCase().replace(/\s+/g, "").split("+");
  if (parts.length > 2 && parts.at(-1) === "" && parts.at(-2) === "") parts.splice(-2, 2, "plus");
  const key = parts.pop()!;
  if (key === "") return null;
  const held = new Set(parts.map((word) => (Object.hasOwn(MODIFIER_WORDS, word) ? MODIFIER_WORDS[word] : undefined)));
  const modifiers = MODIFIER_ORDER.filter((modifier) => held.has(modifier));
  return [...modifiers, Object.hasOwn(KEY_NAMES, key) ? KEY_NAMES[key]! : key].join("+");
}
