// Front matter read as a list of properties for the properties widget: simple "key: value"
// lines, lists in brackets or as "- item" lines, booleans, and anything else as raw text.

export type PropertyValue =
  | { readonly kind: "text"; readonly text: string; readonly raw: boolean }
  | { readonly kind: "boolean"; readonly value: boolean }
  | { readonly kind: "list"; readonly items: readonly string[] };

export interface Property {
  readonly key: string;
  readonly value: PropertyValue;
  /** Where the value starts, from the start of the front matter block. */
  readonly offset: number;
}

export type PropertyIcon = "tag" | "listChecks" | "toggle" | "calendar" | "hash" | "text";

/** A key (not starting with white space, "#" or ":"), a colon, the value. */
const PROPERTY_LINE = /^([^\s#:][^:]*):(.*)$/;
const LIST_ITEM = /^\s*-\s+(.*)$|^\s*-$/;
const DATE_START = /^\d{4}-\d{2}-\d{2}/;
const NUMBER = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/;

/** One pair of matching single or double quotes taken off. */
function unquote(text: string): string {
  if (text.length >= 2 && (text[0] === '"' || text[0] === "'") && text.at(-1) === text[0]) return text.slice(1, -1);
  return text;
}

function valueOf(written: string): PropertyValue {
  const text = written.trim();
  if (text === "") return { kind: "list", items: [] };
  if (text === "true" || text === "false") return { kind: "boolean", value: text === "true" };
  if (text.startsWith("[") && text.endsWith("]")) {
    const items = text
      .slice(1, -1)
      .split(",")
      .map((item) => unquote(item.trim()))
      .filter((item) => item !== "");
    return { kind: "list", items };
  }
  return { kind: "text", text: unquote(text), raw: false };
}

interface Open {
  key: string;
  offset: number;
  written: string;
  value: PropertyValue;
}

/** The properties of a front matter block (its whole source, first and last line included). */
export function parseProperties(source: string): Property[] {
  const lines = source.split("\n");
  const properties: Property[] = [];
  let open: Open | null = null;
  const close = () => {
    if (open) properties.push({ key: open.key, value: open.value, offset: open.offset });
    open = null;
  };
  let lineStart = lines[0]!.length + 1;
  for (let i = 1; i < lines.length - 1; i++) {
    const line = lines[i]!;
    const property = PROPERTY_LINE.exec(line);
    if (property) {
      close();
      const after = property[2]!;
      const offset = lineStart + property[1]!.length + 1 + (after.length - after.trimStart().length);
      open = { key: property[1]!.trim(), offset, written: after.trim(), value: valueOf(after) };
    } else if (open !== null && line.trim() !== "") {
      const current: Open = open;
      const item = LIST_ITEM.exec(line);
      if (item && current.value.kind === "list") {
        const text = unquote((item[1] ?? "").trim());
        if (text !== "") current.value = { kind: "list", items: [...current.value.items, text] };
      } else {
        current.written = current.written === "" ? line.trim() : `${current.written} ${line.trim()}`;
        current.value = { kind: "text", text: current.written, raw: true };
      }
    }
    lineStart += line.length + 1;
  }
  close();
  return properties;
}

/** The icon of a property's row. */
export function propertyIcon(property: Property): PropertyIcon {
  const key = property.key.toLowerCase();
  if (key === "tags" || key === "tag") return "tag";
  if (key === "aliases" || key === "alias") return "listChecks";
  const value = property.value;
  if (value.kind === "boolean") return "toggle";
  if (value.kind === "list") return "listChecks";
  if (DATE_START.test(value.text)) return "calendar";
  if (NUMBER.test(value.text)) return "hash";
  return "text";
}

/** Whether the key names tags, whose pills lose a leading "#". */
export function isTagKey(key: string): boolean {
  const lower = key.toLowerCase();
  return lower === "tags" || lower === "tag";
}
