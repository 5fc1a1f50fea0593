// Reads the tables of clipboard HTML. The HTML comes from another program, so it is parsed into
// a document of its own (DOMParser), which never runs its scripts, never loads its images and so
// never fires their handlers, and is never attached to the page.
import type { HtmlTables } from "./clipboard_tables";

/** Elements whose text is not shown: their content is no cell text and no text outside the tables. */
const HIDDEN = new Set(["SCRIPT", "STYLE", "TEMPLATE", "NOSCRIPT", "TITLE"]);
/** Every blank but the line break, which the cell text keeps. */
const BLANKS = /[^\S\n]+/g;

/** A cell's text: line-break elements as line breaks, other blanks collapsed, trimmed. */
function cellText(cell: Element): string {
  let text = "";
  const walk = (node: Node) => {
    for (const child of node.childNodes) {
      if (child.nodeType === Node.TEXT_NODE) {
        // Line breaks in the markup are blanks like any other; only <br> breaks a line.
        text += (child.nodeValue ?? "").replace(/[\r\n]/g, " ");
      } else if (child.nodeType === Node.ELEMENT_NODE) {
        const element = child as Element;
        if (element.tagName === "BR") text += "\n";
        else if (!HIDDEN.has(element.tagName)) walk(element);
      }
    }
  };
  walk(cell);
  return text.replace(BLANKS, " ").replace(/ ?\n ?/g, "\n").trim();
}

function shownTextOutsideTables(node: Node): boolean {
  for (const child of node.childNodes) {
    if (child.nodeType === Node.TEXT_NODE && (child.nodeValue ?? "").trim() !== "") return true;
    if (child.nodeType !== Node.ELEMENT_NODE) continue;
    const element = child as Element;
    if (element.tagName !== "TABLE" && !HIDDEN.has(element.tagName) && shownTextOutsideTables(element)) return true;
  }
  return false;
}

export function readHtmlTables(html: string): HtmlTables {
  const doc = new DOMParser().parseFromString(html, "text/html");
  const table = doc.querySelector("table") as HTMLTableElement | null;
  const firstTable = table && Array.from(table.rows, (row) => Array.from(row.cells, cellText));
  return { firstTable, textOutsideTables: shownTextOutsideTables(doc.body) };
}
