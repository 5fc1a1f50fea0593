// The editor's Markdown: CodeMirror's Markdown support on the CommonMark base (not its extended
// language, which adds subscript, superscript and emoji), with the GitHub set and the dialect's
// own extensions, code-block languages from CodeMirror's language list, and its defaults: the
// Markdown keymap, HTML tag completion and highlighting, a pasted URL linking the selection.
import { Language, LanguageSupport } from "@codemirror/language";
import { html } from "@codemirror/lang-html";
import { commonmarkLanguage, markdown } from "@codemirror/lang-markdown";
import { languages } from "@codemirror/language-data";
import type { Extension } from "@codemirror/state";
import { tagHighlighter } from "@lezer/highlight";
import type { MarkdownExtension, MarkdownParser } from "@lezer/markdown";
import { backgroundParse } from "./background_parse";
import { blockHighlighting } from "./block_highlighting";
import { highlightTag, markdownExtensions } from "./dialect";
import { blockParseProgress, FragmentAdaptingParser } from "./fragment_parser";
import { frontmatterSafeFragments } from "./frontmatter_reuse";
import { memoizedLanguage } from "./nested_html";
import { reusablePieces } from "./reuse_pieces";

/** The class highlighted text carries, whatever the theme. */
const highlightClass = blockHighlighting(tagHighlighter([{ tag: highlightTag, class: "cm-highlight-text" }]));

/**
 * The Markdown language support of the editor, with the dialect (the benchmark also builds it
 * with the GitHub set alone, to tell the dialect's cost from the support's own).
 */
export function markdownLanguageSupport(extensions: MarkdownExtension = markdownExtensions): LanguageSupport {
  // The progress note has to wrap the block parse itself, inside the support's nested-language
  // wrapper: a base configured before the support adds that wrapper does.
  const base = new Language(commonmarkLanguage.data, (commonmarkLanguage.parser as MarkdownParser).configure(blockParseProgress));
  // The support's own HTML (tags not matched to their closing ones), its trees kept by text.
  const htmlTagLanguage = memoizedLanguage(html({ matchClosingTags: false }));
  const support = markdown({ base, extensions, codeLanguages: languages, htmlTagLanguage });
  // The same language (its data facet, so the Markdown commands know it) over a parser that
  // notices front matter closed by an edit further down and reuses the old tree in whole runs.
  const parser = new FragmentAdaptingParser(support.language.parser, (input, fragments) =>
    reusablePieces(frontmatterSafeFragments(input, fragments)),
  );
  const language = new Language(support.language.data, parser, [], "markdown");
  return new LanguageSupport(language, support.support);
}

/** Everything the editor needs for the dialect. */
export function markdownEditorExtension(): Extension {
  return [markdownLanguageSupport(), highlightClass, backgroundParse];
}
