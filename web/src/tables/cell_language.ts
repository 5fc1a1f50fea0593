// The language of a Markdown table cell's editor: the page's Markdown with only its inline parts,
// since a cell holds one line of inline text.
import { commonmarkLanguage, markdown } from "@codemirror/lang-markdown";
import type { Extension } from "@codemirror/state";
import { dialectExtensions } from "../markdown/dialect";
import { markdownHighlighting } from "../theme/highlight";
import { GFM } from "@lezer/markdown";

/** The block parts a cell never holds. */
const BLOCKS = [
  "Table",
  "Frontmatter",
  "MathBlock",
  "ATXHeading",
  "SetextHeading",
  "Blockquote",
  "BulletList",
  "OrderedList",
  "FencedCode",
  "IndentedCode",
  "HorizontalRule",
  "HTMLBlock",
  "LinkReference",
];

let cached: Extension | null = null;

export function cellEditorLanguage(): Extension {
  cached ??= [
    markdown({ base: commonmarkLanguage, extensions: [GFM, dialectExtensions, { remove: BLOCKS }], addKeymap: false, completeHTMLTags: false }),
    markdownHighlighting,
  ];
  return cached;
}
