// The Markdown dialect: its parsers, the editor's language, safe URLs, the allowed HTML model and
// the conversion to HTML.
export { dialectExtensions, markdownExtensions, standaloneParser, mathTag, highlightTag } from "./dialect";
export { markdownEditorExtension, markdownLanguageSupport } from "./editor_language";
export { blockHighlighting } from "./block_highlighting";
export { parseWikiTarget, type WikiTarget } from "./wiki_target";
export { parseCalloutLine, type CalloutLine } from "./callout";
export { safeLinkUrl, type SafeUrl } from "./safe_url";
export { linkTarget, type LinkKind, type LinkTarget } from "./link_target";
export { htmlModel, imageSource, modelShowsSomething, serialiseModel, type FragmentNode, type HtmlItem, type ModelContext } from "./allowed_html";
export { parseHtmlFragment } from "./html_fragment";
export { renderHtmlModel, type RenderOptions } from "./render_html_model";
export { markdownToHtml, type HtmlOptions } from "./to_html";
export { richTextOf, type RichText } from "./rich_text";
