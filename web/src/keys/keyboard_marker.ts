// Focus outlines show only after the keyboard moved the focus: the marker class on the document
// element is set by a key that moves between controls and cleared by any pointer press.
import "./keynav.css";

/** The marker class on the document element. */
export const KEYNAV_CLASS = "tv-keynav";

/** Keys that move between controls, outside text fields. */
const MOVING_KEYS = new Set(["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Home", "End"]);
/** Input types that hold no text: arrows and Home or End move the focus there. */
const NON_TEXT_INPUTS = new Set(["button", "checkbox", "radio", "range", "submit", "reset", "color", "file"]);

function inEditor(element: Element | null): boolean {
  return element?.closest(".cm-editor") != null;
}

/** Whether keys typed at `element` edit text: an editor, a text area, a select, a text input or editable content. */
export function isTextField(element: Element | null): boolean {
  if (!element) return false;
  if (inEditor(element)) return true;
  if (element instanceof HTMLTextAreaElement || element instanceof HTMLSelectElement) return true;
  if (element instanceof HTMLInputElement) return !NON_TEXT_INPUTS.has(element.type);
  return element instanceof HTMLElement && element.isContentEditable;
}

/** Whether the key press shows that the keyboard is in use. */
function marksKeyboard(event: KeyboardEvent, focused: Element | null): boolean {
  if (event.ctrlKey || event.metaKey || event.altKey) return false;
  if (event.key === "ContextMenu") return true;
  if (event.key === "Tab") return !inEditor(focused);
  return MOVING_KEYS.has(event.key) && !isTextField(focused);
}

const installed = new WeakSet<Document>();

/** Installs the marker on `doc` once; later calls do nothing. */
export function installKeyboardMarker(doc: Document): void {
  if (installed.has(doc)) return;
  installed.add(doc);
  const root = doc.documentElement;
  doc.defaultView?.addEventListener(
    "keydown",
    (event) => {
      if (marksKeyboard(event, doc.activeElement)) root.classList.add(KEYNAV_CLASS);
    },
    true,
  );
  doc.defaultView?.addEventListener("pointerdown", () => root.classList.remove(KEYNAV_CLASS), true);
}

/** Sets or clears the marker. */
export function setKeyboardMarker(doc: Document, on: boolean): void {
  doc.documentElement.classList.toggle(KEYNAV_CLASS, on);
}
