// Following links in a document: anchors and headings inside the page, everything else through
// the host, which decides what a file, wiki or web link opens.
import type { Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import type { LinkKind, LinkTarget } from "../markdown/link_target";
import { linkAtPosition } from "./link_at";

/** The kinds that rendered link data may name. */
const LINK_KINDS: readonly string[] = ["url", "file", "wiki", "anchor", "heading"];

/** What following a link needs of its view (the view's document context gives it). */
export interface LinkHost {
  /** Sends `openLink` with the view's docId to the host. */
  openLink(kind: string, target: string): void;
  scrollToHeading(text: string): void;
  scrollToAnchor(slug: string): void;
}

/** Follows a link: in the page for anchors and headings, else through the host. */
export function followLink(host: LinkHost, link: LinkTarget): void {
  switch (link.kind) {
    case "anchor":
      host.scrollToAnchor(link.target);
      return;
    case "heading":
      host.scrollToHeading(link.target);
      return;
    default:
      host.openLink(link.kind, link.target);
  }
}

/** The link data of a rendered element (a widget's link) at or around the event's target. */
function renderedLink(view: EditorView, event: MouseEvent): LinkTarget | null {
  const element = event.target instanceof Element ? event.target.closest("[data-link-target]") : null;
  if (!element || !view.contentDOM.contains(element)) return null;
  const target = element.getAttribute("data-link-target") ?? "";
  const kind = element.getAttribute("data-link-kind");
  if (target === "") return null;
  return { kind: kind !== null && LINK_KINDS.includes(kind) ? (kind as LinkKind) : "url", target };
}

/** The mouse-down handler of markdown mode that follows links under the pointer. */
export function linkClicks(host: LinkHost): Extension {
  return EditorView.domEventHandlers({
    mousedown(event, view) {
      if (event.button !== 0) return false;
      let link = renderedLink(view, event);
      if (!link && (event.ctrlKey || event.metaKey)) {
        const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
        link = pos === null ? null : linkAtPosition(view.state, pos);
      }
      if (!link) return false;
      event.preventDefault();
      followLink(host, link);
      return true;
    },
  });
}
