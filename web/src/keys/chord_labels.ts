// A chord as the user reads it ("ctrl+shift+period" → Ctrl, Shift, .): in menus' hints, the
// format bar's tooltips and the settings' shortcut list.
import { hasUiText, uiText } from "../i18n/ui_text";

/** Display names of chord parts: a text as it stands, or a translation key. */
const KEY_LABELS: Readonly<Record<string, string | { readonly key: string }>> = {
  ctrl: "Ctrl",
  cmd: "Cmd",
  alt: "Alt",
  shift: "Shift",
  plus: "+",
  minus: "-",
  comma: ",",
  period: ".",
  space: { key: "settings.model.space" },
  tab: { key: "settings.model.tab" },
  enter: { key: "settings.model.enter" },
  escape: { key: "settings.model.esc" },
  backspace: { key: "settings.model.backspace" },
  delete: { key: "settings.model.delete" },
  arrowleft: { key: "settings.model.left" },
  arrowright: { key: "settings.model.right" },
  arrowdown: { key: "settings.model.down" },
  pageup: { key: "settings.model.page_up" },
  pagedown: { key: "settings.model.page_down" },
  home: { key: "settings.model.home" },
  end: { key: "settings.model.end" },
  insert: { key: "settings.model.insert" },
  arrowup: { key: "keys.up" },
};

const FUNCTION_KEY = /^f([1-9]|1[0-2])$/;

function label(part: string): string | null {
  const entry = Object.hasOwn(KEY_LABELS, part) ? KEY_LABELS[part] : undefined;
  if (entry === undefined) return null;
  return typeof entry === "string" ? entry : uiText(entry.key);
}

function partLabel(part: string, mac: boolean): string {
  if (mac && part === "alt") return "Option";
  if (mac && (part === "ctrl" || part === "cmd")) return label(part)!;
  if (hasUiText(`keys.${part}`)) return uiText(`keys.${part}`);
  const named = label(part);
  if (named !== null) return named;
  if ([...part].length === 1) return part.toUpperCase();
  const fn = FUNCTION_KEY.exec(part);
  if (fn) return `F${fn[1]}`;
  return part;
}

/** The display parts of a chord text. */
export function chordLabels(chord: string, mac: boolean): string[] {
  const parts = chord.split("+");
  if (parts.length > 1 && parts.at(-1) === "") {
    // "ctrl++": the key is the plus sign itself.
    while (parts.at(-1) === "") parts.pop();
    parts.push("plus");
  }
  return parts.map((part) => partLabel(part, mac));
}

/** The chord as one hint text ("Ctrl+Shift+."). */
export function chordHintText(chord: string, mac: boolean): string {
  return chordLabels(chord, mac).join("+");
}
