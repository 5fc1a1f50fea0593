// Clipboard HTML as Markdown: what a copied web page or word-processor text says with emphasis,
// links, lists, headings, quotes, code and tables. It works on the parsed nodes (the page parses
// them inertly, see inert_html.ts), so it runs without a DOM and nothing in the HTML can act.
import type { FragmentNode } from "../markdown/allowed_html";
import { safeLinkUrl } from "../markdown/safe_url";

type Element = FragmentNode & { readonly kind: "element" };

/** Inline formatting in force; `bold` false is an explicit "not bold" (a word processor's wrapper). */
interface Formatting {
  readonly bold?: boolean | undefined;
  readonly italic?: boolean;
  readonly strike?: boolean;
  readonly mark?: boolean;
}

/** Elements left out together with everything inside them. */
const SKIPPED = new Set([
  "script", "style", "noscript", "template", "head", "meta", "link", "title", "iframe", "frame", "object",
  "embed", "svg", "canvas", "form", "input", "button", "select", "textarea", "audio", "video", "map", "dialog",
]);

/** Elements that make blocks of their own. */
const BLOCKS = new Set([
  "p", "div", "section", "article", "header", "footer", "main", "aside", "nav", "h1", "h2", "h3", "h4", "h5",
  "h6", "ul", "ol", "li", "blockquote", "pre", "table", "hr", "dl", "dt", "dd", "figure", "figcaption",
  "address", "center",
]);

/** Elements that make a paste rich (an `a` only with an address). */
const RICH_MARKERS = new Set([
  "strong", "b", "em", "i", "s", "strike", "del", "mark", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol",
  "blockquote", "pre", "code", "table", "img", "hr",
]);

/** Elements shown as inline code. */
const CODE_ELEMENTS = new Set(["code", "kbd", "samp", "tt"]);
/** What a table cell may hold for the table to stay a pipe table. */
const CELL_BLOCKERS = new Set(["table", "ul", "ol", "pre", "blockquote"]);

/** The class WebKit gives the no-break spaces it writes for plain spaces beside an element. */
const CONVERTED_SPACE = "Apple-converted-space";

/** A hard line break as Markdown writes it. */
const HARD_BREAK = "\\\n";
/** HTML's white space, which collapses (a no-break space does not). */
const HTML_SPACE = /[ \t\n\r\f]+/g;

// ---- Styles ----

/** The declarations of a style attribute by property, in lower case, without `!important`. */
function declarations(style: string | null): Map<string, string> {
  const found = new Map<string, string>();
  if (!style) return found;
  for (const part of style.split(";")) {
    const colon = part.indexOf(":");
    if (colon < 0) continue;
    const name = part.slice(0, colon).trim().toLowerCase();
    const value = part.slice(colon + 1).replace(/!\s*important\s*$/i, "").trim().toLowerCase();
    if (name !== "") found.set(name, value);
  }
  return found;
}

/** What a style says of the weight: bold, explicitly not bold, or nothing. */
function styleWeight(style: Map<string, string>): boolean | undefined {
  const weight = style.get("font-weight");
  if (weight === undefined) return undefined;
  if (weight === "bold" || weight === "bolder") return true;
  if (weight === "normal" || weight === "lighter") return false;
  const number = /^\d+$/.test(weight) ? Number(weight) : NaN;
  if (number >= 600) return true;
  if (number >= 1) return false;
  return undefined;
}

function styleItalic(style: Map<string, string>): boolean | undefined {
  const value = style.get("font-style");
  if (value === undefined) return undefined;
  if (value === "italic" || value.startsWith("oblique")) return true;
  if (value === "normal") return false;
  return undefined;
}

function styleStruck(style: Map<string, string>): boolean {
  return /\bline-through\b/.test(`${style.get("text-decoration") ?? ""} ${style.get("text-decoration-line") ?? ""}`);
}

/** Whether a style alone makes text bold (600 to 900 or "bold"), italic or struck: a styled paste. */
function styledRich(element: Element): boolean {
  const style = declarations(element.attribute("style"));
  const weight = style.get("font-weight") ?? "";
  const heavy = weight === "bold" || (/^\d+$/.test(weight) && Number(weight) >= 600 && Number(weight) <= 900);
  return heavy || styleItalic(style) === true || styleStruck(style);
}

/** The element's own formatting on top of what it inherits. */
function formattingOf(element: Element, inherited: Formatting): Formatting {
  const style = declarations(element.attribute("style"));
  const tag = element.tag;
  let bold = inherited.bold;
  const weight = styleWeight(style);
  if (tag === "b" || tag === "strong") bold = weight !== false;
  else if (weight !== undefined) bold = weight;
  let italic = inherited.italic === true;
  const slant = styleItalic(style);
  if (tag === "i" || tag === "em" || tag === "cite" || tag === "var") italic = slant !== false;
  else if (slant === true) italic = true;
  const strike = inherited.strike === true || tag === "s" || tag === "strike" || tag === "del" || styleStruck(style);
  const mark = inherited.mark === true || tag === "mark";
  return { bold, italic, strike, mark };
}

// ---- Tree helpers ----

function elementChildren(node: Element): Element[] {
  return node.children.filter((child): child is Element => child.kind === "element");
}

/** The text of a node as a browser's `textContent` gives it, skipped elements left out. */
function textOf(node: FragmentNode, breaks = false): string {
  if (node.kind === "text") return node.text;
  if (node.kind !== "element" || SKIPPED.has(node.tag)) return "";
  if (breaks && node.tag === "br") return "\n";
  return node.children.map((child) => textOf(child, breaks)).join("");
}

/** Whether any element inside (not in a skipped one) matches. */
function containsElement(node: Element, test: (element: Element) => boolean): boolean {
  for (const child of elementChildren(node)) {
    if (SKIPPED.has(child.tag)) continue;
    if (test(child) || containsElement(child, test)) return true;
  }
  return false;
}

/** Whether the element is a plain space that WebKit wrote as no-break spaces. */
export function isConvertedSpace(element: Element): boolean {
  return (element.attribute("class") ?? "").split(/\s+/).includes(CONVERTED_SPACE);
}

function isRichMarker(element: Element): boolean {
  if (element.tag === "a") return element.attribute("href") !== null;
  return RICH_MARKERS.has(element.tag) || styledRich(element);
}

// ---- Escapes ----

function isWordCharacter(ch: string | undefined): boolean {
  return ch !== undefined && /[\p{L}\p{N}]/u.test(ch);
}

/** Text as Markdown shows it literally. */
function escapeText(text: string): string {
  let out = "";
  for (let i = 0; i < text.length; i++) {
    const ch = text[i]!;
    if (ch === "\\" || ch === "`" || ch === "*" || ch === "[" || ch === "]" || ch === "<") out += `\\${ch}`;
    else if (ch === "_") out += isWordCharacter(text[i - 1]) && isWordCharacter(text[i + 1]) ? "_" : "\\_";
    else out += ch;
  }
  return out.replace(/~~+|==+/g, (run) => run.replace(/./g, "\\$&"));
}

/** A line whose start Markdown would read as a heading, quote, list item or underline keeps it as text. */
function escapeLineStart(line: string): string {
  const marker = /^(\s*)([#>+-])(?=\s|$)/.exec(line);
  if (marker) return `${marker[1]}\\${line.slice(marker[1]!.length)}`;
  // A line of hyphens alone under a paragraph line would make that line a heading.
  const rule = /^(\s*)(-+)\s*$/.exec(line);
  if (rule) return `${rule[1]}\\${line.slice(rule[1]!.length)}`;
  const number = /^(\s*\d+)([.)])(?=\s|$)/.exec(line);
  if (number) return `${number[1]}\\${line.slice(number[1]!.length)}`;
  return line;
}

/** A link or image destination; written in angle brackets when it holds blanks, parentheses or brackets. */
function destination(url: string): string {
  if (!/[\s()<>]/.test(url)) return url;
  return `<${url.replace(/</g, "%3C").replace(/>/g, "%3E")}>`;
}

/** An absolute web address (http or https) that may stand in Markdown, or null. */
function webUrl(raw: string | null): string | null {
  if (raw === null) return null;
  const safe = safeLinkUrl(raw.trim());
  return safe && safe.absolute && /^https?:/i.test(safe.url) ? safe.url : null;
}

/** A safe absolute link address (web or mail), or null. */
function linkUrl(raw: string | null): string | null {
  if (raw === null) return null;
  const safe = safeLinkUrl(raw.trim());
  return safe && safe.absolute ? safe.url : null;
}

// ---- Inline conversion ----

function inlineCode(text: string): string {
  const content = text.replace(HTML_SPACE, " ");
  if (content === "") return "";
  let longest = 0;
  for (const run of content.match(/`+/g) ?? []) longest = Math.max(longest, run.length);
  const fence = "`".repeat(longest + 1);
  const pad = content.startsWith("`") || content.endsWith("`") ? " " : "";
  return `${fence}${pad}${content}${pad}${fence}`;
}

/** White space and hard breaks at the ends of a text, and what they hold between them. */
const ENDS = /^((?:\s|\\\n)*)([\s\S]*?)((?:\s|\\\n)*)$/;

/** Puts `open` and `close` around `text`, leaving white space and breaks at its ends outside. */
function around(text: string, open: string, close: string): string {
  const match = ENDS.exec(text)!;
  if (match[2] === "") return text;
  return `${match[1]}${open}${match[2]}${close}${match[3]}`;
}

/** Wraps `text` in a mark; white space alone is never wrapped. */
function wrap(text: string, mark: string): string {
  return around(text, mark, mark);
}

function inlineChildren(node: Element, formatting: Formatting): string {
  return node.children.map((child) => inline(child, formatting)).join("");
}

function inline(node: FragmentNode, formatting: Formatting): string {
  if (node.kind === "text") return escapeText(node.text.replace(HTML_SPACE, " "));
  if (node.kind !== "element" || SKIPPED.has(node.tag)) return "";
  const tag = node.tag;
  if (tag === "br") return HARD_BREAK;
  if (isConvertedSpace(node)) return textOf(node).replace(/\u00a0/g, " ").replace(HTML_SPACE, " ");
  if (tag === "img") {
    const alt = escapeText((node.attribute("alt") ?? "").replace(HTML_SPACE, " ").trim());
    const src = webUrl(node.attribute("src"));
    return src === null ? alt : `![${alt}](${destination(src)})`;
  }
  if (CODE_ELEMENTS.has(tag)) return inlineCode(textOf(node));
  if (tag === "a") {
    const label = inlineChildren(node, formatting);
    const href = linkUrl(node.attribute("href"));
    if (href === null || label.trim() === "") return label;
    return around(label, "[", `](${destination(href)})`);
  }
  const own = formattingOf(node, formatting);
  let text = inlineChildren(node, own);
  if (BLOCKS.has(tag)) text = ` ${text} `;
  if (own.mark && !formatting.mark) text = wrap(text, "==");
  if (own.strike && !formatting.strike) text = wrap(text, "~~");
  if (own.italic && !formatting.italic) text = wrap(text, "*");
  if (own.bold === true && formatting.bold !== true) text = wrap(text, "**");
  return text;
}

// ---- Blocks ----

/** Blocks that are not empty, joined by `separator`. */
function joinBlocks(blocks: readonly string[], separator: string): string {
  return blocks.filter((block) => block.trim() !== "").join(separator);
}

/** Pending inline text as a paragraph: its lines cleaned, hard breaks only where they break a line. */
function paragraph(pending: string): string {
  const lines = pending.split("\n").map((line) => line.replace(/[ \t]+/g, " ").trim());
  const empty = (line: string) => line === "" || line === "\\";
  while (lines.length > 0 && empty(lines[0]!)) lines.shift();
  while (lines.length > 0 && empty(lines.at(-1)!)) lines.pop();
  const kept: string[] = [];
  for (const line of lines) {
    if (line === "\\" && kept.length > 0 && empty(kept.at(-1)!)) continue;
    kept.push(line);
  }
  if (kept.length > 0) kept[kept.length - 1] = kept.at(-1)!.replace(/\\$/, "");
  return kept.join("\n").trim().split("\n").map(escapeLineStart).join("\n");
}

/** The blocks of a container's children, with the formatting that they inherit. */
function blocksOf(children: readonly FragmentNode[], formatting: Formatting): string[] {
  const blocks: string[] = [];
  let pending = "";
  const flush = () => {
    const text = paragraph(pending);
    pending = "";
    if (text !== "") blocks.push(text);
  };
  for (const child of children) {
    if (child.kind === "text") {
      pending += inline(child, formatting);
      continue;
    }
    if (child.kind !== "element" || SKIPPED.has(child.tag)) continue;
    if (BLOCKS.has(child.tag)) {
      flush();
      blocks.push(...blockElement(child, formatting));
    } else if (containsElement(child, (element) => BLOCKS.has(element.tag))) {
      flush();
      // Only an explicit "not bold" carries into the blocks: word processors wrap whole
      // documents in a bold element styled back to normal weight.
      const notBold = styleWeight(declarations(child.attribute("style"))) === false;
      blocks.push(...blocksOf(child.children, notBold ? { ...formatting, bold: false } : formatting));
    } else {
      pending += inline(child, formatting);
    }
  }
  flush();
  return blocks;
}

function blockElement(element: Element, formatting: Formatting): string[] {
  const tag = element.tag;
  const level = /^h([1-6])$/.exec(tag);
  if (level) {
    // A heading is one line: its line breaks become spaces.
    const text = inlineChildren(element, formatting).replaceAll(HARD_BREAK, " ").replace(/\s+/g, " ").trim();
    return text === "" ? [] : [`${"#".repeat(Number(level[1]))} ${text}`];
  }
  switch (tag) {
    case "blockquote": {
      const inner = joinBlocks(blocksOf(element.children, formatting), "\n\n");
      if (inner === "") return [];
      return [inner.split("\n").map((line) => (line === "" ? ">" : `> ${line}`)).join("\n")];
    }
    case "pre":
      return [codeBlock(element)];
    case "ul":
    case "ol":
      return [list(element, formatting)];
    case "hr":
      return ["---"];
    case "table":
      return table(element, formatting);
    default:
      return blocksOf(element.children, formatting);
  }
}

function codeLanguage(element: Element | undefined): string | null {
  const match = /(?:^|\s)(?:language|lang)-(\S+)/.exec(element?.attribute("class") ?? "");
  return match ? match[1]! : null;
}

function codeBlock(pre: Element): string {
  const code = elementChildren(pre).find((child) => child.tag === "code");
  const language = codeLanguage(pre) ?? codeLanguage(code) ?? "";
  const text = textOf(pre, true).replace(/\r\n?/g, "\n").replace(/\n$/, "");
  let longest = 0;
  for (const run of text.match(/`+/g) ?? []) longest = Math.max(longest, run.length);
  const fence = "`".repeat(Math.max(3, longest + 1));
  return `${fence}${language}\n${text}\n${fence}`;
}

/** The checkbox that belongs to a list item itself, not to an item of a list inside it. */
function itemCheckbox(item: Element): Element | null {
  for (const child of elementChildren(item)) {
    if (child.tag === "input") {
      if ((child.attribute("type") ?? "").toLowerCase() === "checkbox") return child;
      continue;
    }
    if (child.tag === "ul" || child.tag === "ol" || child.tag === "li" || SKIPPED.has(child.tag)) continue;
    const inner = itemCheckbox(child);
    if (inner) return inner;
  }
  return null;
}

function indentLines(text: string, width: number): string {
  const pad = " ".repeat(width);
  return text.split("\n").map((line, index) => (index === 0 || line === "" ? line : `${pad}${line}`)).join("\n");
}

function list(element: Element, formatting: Formatting): string {
  const ordered = element.tag === "ol";
  const start = Number.parseInt(element.attribute("start") ?? "", 10);
  let number = Number.isFinite(start) ? start : 1;
  const lines: string[] = [];
  let lastMarker = 0;
  for (const child of elementChildren(element)) {
    if (child.tag === "ul" || child.tag === "ol") {
      // A list standing directly in a list shows under the item before it.
      const nested = list(child, formatting);
      if (nested !== "") lines.push(indentLines(`${" ".repeat(lastMarker)}${nested}`, lastMarker));
      continue;
    }
    if (child.tag !== "li") continue;
    const marker = ordered ? `${number++}. ` : "- ";
    const box = itemCheckbox(child);
    const task = box ? (box.attribute("checked") !== null ? "[x] " : "[ ] ") : "";
    const body = joinBlocks(blocksOf(child.children, formatting), "\n");
    lines.push(indentLines(`${marker}${task}${body}`.trimEnd(), marker.length));
    lastMarker = marker.length;
  }
  return lines.join("\n");
}

/** The rows that belong to this table, not to a table inside it. */
function tableRows(table: Element): Element[] {
  const rows: Element[] = [];
  const walk = (node: Element) => {
    for (const child of elementChildren(node)) {
      if (child.tag === "tr") rows.push(child);
      else if (child.tag !== "table" && !SKIPPED.has(child.tag)) walk(child);
    }
  };
  walk(table);
  return rows;
}

function spans(cell: Element): boolean {
  const more = (name: string) => Number.parseInt(cell.attribute(name) ?? "1", 10) > 1;
  return more("rowspan") || more("colspan");
}

/** A cell's text on one line: hard breaks as spaces, white space collapsed. */
function cellText(cell: Element, formatting: Formatting): string {
  return inlineChildren(cell, formatting).replaceAll(HARD_BREAK, " ").replace(/\s+/g, " ").trim();
}

function table(element: Element, formatting: Formatting): string[] {
  const rows = tableRows(element).map((row) => elementChildren(row).filter((cell) => cell.tag === "td" || cell.tag === "th"));
  if (rows.length === 0) return blocksOf(element.children, formatting);
  const cells = rows.flat();
  // A spreadsheet's single copied cell is text, not a table of one.
  if (cells.length === 1 && !containsElement(cells[0]!, (inner) => CELL_BLOCKERS.has(inner.tag))) {
    return blocksOf(cells[0]!.children, formatting);
  }
  if (cells.some((cell) => spans(cell) || containsElement(cell, (inner) => CELL_BLOCKERS.has(inner.tag)))) {
    const lines = rows.map((row) =>
      row.map((cell) => cellText(cell, formatting)).filter((text) => text !== "").join(" "),
    );
    return [lines.filter((line) => line !== "").map(escapeLineStart).join("\n")];
  }
  const texts = rows.map((row) => row.map((cell) => cellText(cell, formatting).replace(/\|/g, "\\|")));
  const width = Math.max(...texts.map((row) => row.length));
  const line = (row: readonly string[]) =>
    `|${Array.from({ length: width }, (_, col) => ` ${row[col] ?? ""} |`).join("")}`;
  const out = [line(texts[0]!), `|${" --- |".repeat(width)}`, ...texts.slice(1).map(line)];
  return [out.join("\n")];
}

/** Markdown for the body of clipboard HTML, or null when the HTML holds no formatting. */
export function htmlToMarkdown(body: Element | null): string | null {
  if (!body || !containsElement(body, isRichMarker)) return null;
  const text = joinBlocks(blocksOf(body.children, {}), "\n\n").trim();
  return text === "" ? null : text;
}
