// The colours of highlighted text: Markdown's own elements in Markdown mode, headings and code
// in plain mode, and the code colours both share (also used by code blocks in Markdown). Every
// colour is a theme variable, so a theme or a colour choice changes them without a reconfigure.
import { HighlightStyle, syntaxHighlighting } from "@codemirror/language";
import type { Extension } from "@codemirror/state";
import { tags as t } from "@lezer/highlight";
import { blockHighlighting, highlightTag, mathTag } from "../markdown";

type TagStyles = Parameters<typeof HighlightStyle.define>[0];

const CODE: TagStyles = [
  { tag: t.keyword, color: "var(--code-keyword)" },
  { tag: [t.string, t.special(t.string), t.regexp], color: "var(--code-string)" },
  { tag: t.comment, color: "var(--code-comment)", fontStyle: "italic" },
  { tag: [t.number, t.bool, t.null, t.atom], color: "var(--code-number)" },
  { tag: [t.function(t.variableName), t.function(t.propertyName), t.macroName], color: "var(--code-function)" },
  { tag: [t.typeName, t.className, t.namespace, t.tagName], color: "var(--code-type)" },
  { tag: [t.propertyName, t.attributeName], color: "var(--code-property)" },
  { tag: [t.operator, t.punctuation, t.bracket], color: "var(--code-punctuation)" },
  { tag: [t.variableName, t.definition(t.variableName)], color: "var(--code-variable)" },
  { tag: [t.meta, t.annotation], color: "var(--code-meta)" },
  { tag: t.invalid, color: "var(--code-invalid)" },
];

const markdownStyle = HighlightStyle.define([
  { tag: t.heading, color: "var(--heading)", fontWeight: "700" },
  { tag: t.emphasis, fontStyle: "italic", color: "var(--italic)" },
  { tag: t.strong, fontWeight: "700", color: "var(--bold)" },
  { tag: t.strikethrough, textDecoration: "line-through" },
  { tag: t.link, color: "var(--link)" },
  { tag: [t.url, t.processingInstruction, t.contentSeparator], color: "var(--text-faint)" },
  { tag: highlightTag, class: "cm-highlight-text" },
  { tag: mathTag, color: "var(--math)" },
  { tag: t.monospace, fontFamily: "var(--font-mono)" },
  ...CODE,
]);

const plainStyle = HighlightStyle.define([{ tag: t.heading, color: "var(--code-type)", fontWeight: "600" }, ...CODE]);

// Markdown is highlighted block by block: a long document costs no more than a short one.
export const markdownHighlighting: Extension = blockHighlighting(markdownStyle);
export const plainHighlighting: Extension = syntaxHighlighting(plainStyle);
