// What a document view tells the parts inside its editor (live preview, links, tables): which
// document it is, its folder, its table sizes, and how to follow a link or a heading.
import { Facet } from "@codemirror/state";
import type { TableSizeStore } from "../tables/table_sizes";
import type { MediaResolver } from "./media_resolver";

export interface DocumentContext {
  readonly docId: string;
  readonly sizes: TableSizeStore;
  /** A table's sizes changed: the view state is reported soon. */
  sizesChanged(): void;
  /** Measured table heights, kept per view. */
  readonly tableHeights: Map<string, number>;
  /** The document's folder now, or null for an untitled document. */
  dir(): string | null;
  openLink(kind: string, target: string): void;
  scrollToHeading(text: string): void;
  scrollToAnchor(slug: string): void;
  /** The document's local pictures as URLs of the host's local-file scheme. */
  readonly media: MediaResolver;
}

export const documentContext = Facet.define<DocumentContext, DocumentContext | null>({
  combine: (values) => values[0] ?? null,
});

/** Whether the editor shows Markdown (the Markdown-only parts look at this). */
export const isMarkdownView = Facet.define<boolean, boolean>({ combine: (values) => values.some(Boolean) });

/** The spell mode in force: "words" checks every word, "prose" leaves Markdown's code and links out. */
export const spellModeFacet = Facet.define<"off" | "prose" | "words", "off" | "prose" | "words">({
  combine: (values) => values[0] ?? "off",
});

/** Whether the Markdown preview renders HTML. */
export const renderHtmlFlag = Facet.define<boolean, boolean>({ combine: (values) => values[0] ?? true });
