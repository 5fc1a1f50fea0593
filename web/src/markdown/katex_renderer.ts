// KaTeX itself and its style sheet, in a part of the page of their own: math.ts loads it with the
// first formula shown, so a page that shows no math never holds KaTeX's tables (some 10 MB).
import katex from "katex";
import "katex/dist/katex.min.css";
import { KATEX_OPTIONS, type MathRenderer } from "./math";

/** Renders with KaTeX; an exception becomes an error span holding its message as text. */
export const katexRenderer: MathRenderer = (source, display) => {
  try {
    return katex.renderToString(source, { ...KATEX_OPTIONS, displayMode: display });
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    return `<span class="cm-math-error">${escapeText(message)}</span>`;
  }
};

function escapeText(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}
