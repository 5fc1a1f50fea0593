// CommonMark's test normalisation of HTML, so that two renderings that differ only where HTML
// does not care compare equal: white space outside pre collapsed and dropped beside block tags,
// void tags without their slash, character references decoded and the four special characters
// escaped one way, attributes sorted. Comments, declarations, processing instructions and CDATA
// stay as written.
import { decodeHTML } from "entities";

const BLOCK_TAGS = new Set(
  (
    "article header aside hgroup blockquote hr iframe body li map button object canvas ol caption " +
    "output col p colgroup pre dd progress section dl table td dt tbody embed textarea fieldset " +
    "tfoot figcaption th figure thead footer tr form ul h1 h2 h3 h4 h5 h6 video script style"
  ).split(" "),
);

const CHUNK = /<!\[CDATA\[[\s\S]*?\]\]>|<!--[\s\S]*?-->|<\?[\s\S]*?\?>|<![A-Za-z][^>]*>|<\/?[A-Za-z][A-Za-z0-9-]*(?:\s+[^\s"'>/=]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s"'=<>`]+))?)*\s*\/?>|[^<]+|</g;
const ATTRIBUTE = /([^\s"'>/=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))?/g;

const escape = (text: string) =>
  text.replace(/[&<>"]/g, (ch) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[ch]!);

export function normaliseHtml(html: string): string {
  let output = "";
  let last: "starttag" | "endtag" | "data" | "other" = "starttag";
  let lastTag = "";
  let inPre = false;
  for (const match of html.matchAll(CHUNK)) {
    const chunk = match[0];
    if (/^<(?:!\[CDATA\[|!--|\?|![A-Za-z])/.test(chunk)) {
      output += chunk;
      last = "other";
      continue;
    }
    const tag = /^<(\/?)([A-Za-z][A-Za-z0-9-]*)([\s\S]*?)(\/?)>$/.exec(chunk);
    if (!tag) {
      let data = escape(decodeHTML(chunk));
      const afterTag = last === "starttag" || last === "endtag";
      if (afterTag && lastTag === "br") data = data.replace(/^\n+/, "");
      if (!inPre) data = data.replace(/\s+/g, " ");
      if (afterTag && BLOCK_TAGS.has(lastTag) && !inPre) {
        data = last === "starttag" ? data.trimStart() : data.trim();
      }
      output += data;
      last = "data";
      continue;
    }
    const name = tag[2]!.toLowerCase();
    if (tag[1]) {
      if (name === "pre") inPre = false;
      else if (BLOCK_TAGS.has(name)) output = output.trimEnd();
      output += `</${name}>`;
      lastTag = name;
      last = "endtag";
      continue;
    }
    if (name === "pre") inPre = true;
    if (BLOCK_TAGS.has(name)) output = output.trimEnd();
    const attributes: [string, string | null][] = [];
    for (const attribute of tag[3]!.matchAll(ATTRIBUTE)) {
      const value = attribute[2] ?? attribute[3] ?? attribute[4];
      attributes.push([attribute[1]!.toLowerCase(), value === undefined ? null : escape(decodeHTML(value))]);
    }
    attributes.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
    output += `<${name}${attributes.map(([key, value]) => (value === null ? ` ${key}` : ` ${key}="${value}"`)).join("")}>`;
    lastTag = name;
    // A self-closing tag counts as closed at once.
    last = tag[4] ? "endtag" : "starttag";
  }
  return output;
}
