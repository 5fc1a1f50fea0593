// Callout types: icon, colour and label of each written type, aliases included.
import { uiText } from "../i18n/ui_text";

export interface CalloutType {
  /** The canonical type, used in the class name. */
  readonly type: string;
  readonly icon: string;
  /** The colour variable (three channels) of the callout. */
  readonly color: string;
  /** The label shown when the callout has no title. */
  readonly label: string;
}

interface TypeRow {
  readonly icon: string;
  readonly color: string;
  readonly aliases: readonly string[];
}

const TYPES: Readonly<Record<string, TypeRow>> = {
  note: { icon: "pencil", color: "--callout-blue", aliases: [] },
  abstract: { icon: "clipboard", color: "--callout-cyan", aliases: ["summary", "tldr"] },
  info: { icon: "info", color: "--callout-blue", aliases: [] },
  todo: { icon: "checkCircle", color: "--callout-blue", aliases: [] },
  tip: { icon: "flame", color: "--callout-cyan", aliases: ["hint", "important"] },
  success: { icon: "check", color: "--callout-green", aliases: ["check", "done"] },
  question: { icon: "help", color: "--callout-orange", aliases: ["help", "faq"] },
  warning: { icon: "alert", color: "--callout-orange", aliases: ["caution", "attention"] },
  failure: { icon: "x", color: "--callout-red", aliases: ["fail", "missing"] },
  danger: { icon: "zap", color: "--callout-red", aliases: ["error"] },
  bug: { icon: "bug", color: "--callout-red", aliases: [] },
  example: { icon: "list", color: "--callout-purple", aliases: [] },
  quote: { icon: "quote", color: "--callout-gray", aliases: ["cite"] },
};

const BY_ALIAS = new Map<string, string>(
  Object.entries(TYPES).flatMap(([type, row]) => row.aliases.map((alias) => [alias, type] as [string, string])),
);

/** The written word, lower-cased, with its first character upper-cased ("FAQ" gives "Faq"). */
function capitalised(word: string): string {
  const lower = word.toLowerCase();
  return lower.charAt(0).toUpperCase() + lower.slice(1);
}

/** The callout type a written type names; one not listed looks like a note under its own word. */
export function calloutType(written: string): CalloutType {
  const word = written.toLowerCase();
  if (Object.hasOwn(TYPES, word)) {
    const row = TYPES[word]!;
    return { type: word, icon: row.icon, color: row.color, label: uiText(`editor.icons.${word}`) };
  }
  const alias = BY_ALIAS.get(word);
  if (alias !== undefined) {
    const row = TYPES[alias]!;
    return { type: alias, icon: row.icon, color: row.color, label: capitalised(written) };
  }
  const note = TYPES["note"]!;
  return { type: "note", icon: note.icon, color: note.color, label: capitalised(written) };
}
