// The live preview as parts of the document views: the focus and fold fields in every editor,
// both layers in Markdown mode, redrawn when the view's media URLs change, and the page's own
// selection layer.
import type { Extension } from "@codemirror/state";
import { ViewPlugin, type EditorView } from "@codemirror/view";
import { documentContext } from "../document/document_context";
import type { ViewParts } from "../document/view_parts";
import { blockLayer, blockWalkPending, walkBlocks } from "./block_layer";
import { heightMapSkip } from "./height_map";
import { inlineLayer } from "./live_preview";
import { previewFields, refreshPreview } from "./preview_state";
import { selectionLayer } from "./selection_layer";
import "./preview.css";

/** Redraws both layers when the host's file URL base or path style, or the folder, change. */
const mediaRefresh = ViewPlugin.fromClass(
  class {
    private readonly stop: () => void;

    constructor(view: EditorView) {
      const media = view.state.facet(documentContext)?.media;
      this.stop = media ? media.onChange(() => view.dispatch({ effects: refreshPreview.of(null) })) : () => {};
    }

    destroy(): void {
      this.stop();
    }
  },
);

/** How long after a walk that stopped short the block layer walks on, unless more tree comes first. */
const WALK_ON_MS = 30;

/** Walks the blocks on where a keystroke's walk stopped, when nothing else would. */
const walkOn = ViewPlugin.fromClass(
  class {
    private timer: number | null = null;

    constructor(private readonly view: EditorView) {
      this.schedule();
    }

    update(): void {
      this.schedule();
    }

    destroy(): void {
      if (this.timer !== null) window.clearTimeout(this.timer);
    }

    private schedule(): void {
      if (this.timer !== null || !blockWalkPending(this.view.state)) return;
      this.timer = window.setTimeout(() => {
        this.timer = null;
        if (blockWalkPending(this.view.state)) this.view.dispatch({ effects: walkBlocks.of(null) });
      }, WALK_ON_MS);
    }
  },
);

/** The live preview in Markdown mode. */
export function livePreview(): Extension {
  return [blockLayer, inlineLayer, mediaRefresh, heightMapSkip, walkOn];
}

export function previewParts(): Pick<ViewParts, "focusAndFolds" | "markdownMode" | "selectionLayer"> {
  return {
    focusAndFolds: () => previewFields(),
    markdownMode: () => livePreview(),
    selectionLayer: () => selectionLayer(),
  };
}
