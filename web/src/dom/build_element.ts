// The page's small element kit. Elements are built from values only: an attribute never holds
// a listener (those go through `on`), and nothing is ever parsed as markup, so a text from the
// host or from a file is always a text node.

export type Child = Node | string | number | null | undefined | false | readonly Child[];

export interface Attributes {
  /** Event name → listener. */
  readonly on?: Readonly<Record<string, EventListener>>;
  /** The class name; skipped when empty. */
  readonly class?: string;
  readonly [name: string]: unknown;
}

/** Attribute names that would run code: event handler attributes are never set from values. */
const HANDLER_ATTRIBUTE = /^on/i;

function append(element: Element, child: Child): void {
  if (child === null || child === undefined || child === false) return;
  if (Array.isArray(child)) {
    for (const item of child as readonly Child[]) append(element, item);
    return;
  }
  element.append(child instanceof Node ? child : document.createTextNode(String(child)));
}

/**
 * An element of `tag` with `attributes` and `children`. `value` and `checked` are set as
 * properties where the element has them; true is an empty attribute; false, null and absent
 * values are skipped; anything else is set as its text.
 */
export function buildElement<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  attributes?: Attributes | null,
  ...children: Child[]
): HTMLElementTagNameMap[K];
export function buildElement(tag: string, attributes?: Attributes | null, ...children: Child[]): HTMLElement;
export function buildElement(tag: string, attributes?: Attributes | null, ...children: Child[]): HTMLElement {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes ?? {})) {
    if (name === "on") {
      for (const [event, listener] of Object.entries((value ?? {}) as Record<string, EventListener>)) {
        element.addEventListener(event, listener);
      }
      continue;
    }
    if (HANDLER_ATTRIBUTE.test(name)) continue;
    if (name === "class") {
      if (typeof value === "string" && value !== "") element.className = value;
      continue;
    }
    if ((name === "value" || name === "checked") && name in element) {
      Reflect.set(element, name, value);
      continue;
    }
    if (value === true) element.setAttribute(name, "");
    else if (value !== false && value !== null && value !== undefined) element.setAttribute(name, String(value));
  }
  for (const child of children) append(element, child);
  return element;
}

/** What can take the focus, before the checks of whether it can now. */
const FOCUSABLE = ["button", "summary", "a[href]", "input", "select", "textarea", "[tabindex]"]
  .map((selector) => `${selector}:not([tabindex='-1'])`)
  .join(", ");

/** Whether a closed details element hides `element` (its own summary stays visible). */
function inClosedDetails(element: Element): boolean {
  let details = element.closest("details:not([open])");
  while (details) {
    const summary = details.querySelector(":scope > summary");
    if (!summary?.contains(element)) return true;
    details = details.parentElement?.closest("details:not([open])") ?? null;
  }
  return false;
}

/** The elements in `container` that take the focus now, in document order. */
export function focusableElements(container: ParentNode): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) =>
      !element.matches(":disabled") &&
      !element.closest("[aria-hidden='true']") &&
      element.offsetParent !== null &&
      !inClosedDetails(element),
  );
}
