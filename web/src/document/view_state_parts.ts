// The view state as the document views report it: one reporter per view, scheduled on every
// selection change and scroll, at once when table sizes change, and the stored state put back
// when the view is made.
import type { PageMessage } from "../bridge/host_bridge";
import type { Timers } from "../bridge/shell_client";
import type { DocumentView } from "./document_view";
import { ViewStateReporter } from "./view_state";
import { captureView, restoreView } from "./view_state_view";
import type { ViewParts } from "./view_parts";

interface Kept {
  readonly reporter: ViewStateReporter;
  stopRestore: () => void;
}

export interface ViewStateHost {
  readonly send: (message: PageMessage) => void;
  readonly timers: Timers;
}

/** The document view parts that report and restore view states. */
export function viewStateParts(host: ViewStateHost): Pick<ViewParts, "selectionChanged" | "created" | "destroyed"> {
  const kept = new WeakMap<DocumentView, Kept>();
  return {
    created(view, viewState) {
      const reporter = new ViewStateReporter(
        {
          docId: view.id,
          capture: () => captureView(view.view),
          tables: () => {
            if (view.sizes.size === 0) return null;
            const keys = view.tableKeys();
            return view.sizes.toJSON(keys === null ? undefined : new Set(keys)) as Record<string, unknown>;
          },
          renderHtml: () => (view.hasOwnRenderHtml ? view.renderHtml : null),
        },
        host.send,
        host.timers,
      );
      // Kept before the restore: a failed restore still leaves the view reporting.
      const entry: Kept = { reporter, stopRestore: () => {} };
      kept.set(view, entry);
      entry.stopRestore = restoreView(view.view, viewState);
    },
    selectionChanged(view, immediately) {
      kept.get(view)?.reporter.schedule(immediately ?? false);
    },
    destroyed(view) {
      const entry = kept.get(view);
      entry?.reporter.stop();
      entry?.stopRestore();
      kept.delete(view);
    },
  };
}
