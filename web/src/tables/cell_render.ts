// A Markdown table cell's static content: its inline Markdown through the preview's safe inline
// renderer (text as text nodes, raw HTML only through the allowed model), never as markup.
import type { MediaResolver } from "../document/media_resolver";
import { inlineMarkdown } from "../markdown/inline_markdown";

export interface CellRenderOptions {
  /** Render the allowed raw HTML; else tags show as text. */
  readonly html: boolean;
  readonly media: MediaResolver | null;
}

/** What a picture that cannot be shown says in its place. */
const MISSING_IMAGE_TEXT = "Image";

/** The inline rendering of a cell's shown text. */
export function renderCellMarkdown(text: string, options: CellRenderOptions): DocumentFragment {
  const media = { resolveMedia: (written: string) => options.media?.resolve(written) ?? null };
  return inlineMarkdown(text, { media, renderHtml: options.html, missingImageText: MISSING_IMAGE_TEXT });
}
