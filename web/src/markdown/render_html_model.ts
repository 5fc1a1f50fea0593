// The allowed model drawn into the page with DOM calls alone: every element is one the model
// names, every attribute one set here, so nothing of the written HTML comes along.
import type { HtmlItem } from "./allowed_html";
import type { LinkTarget } from "./link_target";

export interface RenderOptions {
  /** Shown for an image without a source and without alt text. */
  readonly missingImageText: string;
}

function setLinkData(element: HTMLElement, link: LinkTarget): void {
  element.dataset["linkKind"] = link.kind;
  element.dataset["linkTarget"] = link.target;
}

function renderImage(item: Extract<HtmlItem, { kind: "image" }>, link: LinkTarget | null, options: RenderOptions): HTMLElement {
  const span = document.createElement("span");
  span.className = "cm-html-image";
  if (link) {
    span.classList.add("is-link");
    setLinkData(span, link);
  }
  const image = (source: string, className?: string) => {
    const img = document.createElement("img");
    img.src = source;
    img.alt = item.alt;
    if (item.width !== null) img.width = Number(item.width);
    if (item.height !== null) img.height = Number(item.height);
    if (className) img.className = className;
    return img;
  };
  if (item.light === null && item.dark === null) {
    span.classList.add("cm-image-missing");
    span.textContent = item.alt || options.missingImageText;
  } else if (item.light === item.dark || item.light === null || item.dark === null) {
    span.append(image((item.light ?? item.dark)!));
  } else {
    span.append(image(item.light, "is-light"), image(item.dark, "is-dark"));
  }
  return span;
}

function renderItems(items: readonly HtmlItem[], parent: Node, link: LinkTarget | null, options: RenderOptions): void {
  for (const item of items) {
    if (item.kind === "text") {
      parent.appendChild(document.createTextNode(item.text));
      continue;
    }
    if (item.kind === "image") {
      parent.appendChild(renderImage(item, link, options));
      continue;
    }
    let element: HTMLElement;
    let innerLink = link;
    if (item.tag === "a") {
      element = document.createElement("span");
      if (item.link) {
        element.className = "cm-rendered-link";
        setLinkData(element, item.link);
        innerLink = item.link;
      }
    } else {
      element = document.createElement(item.tag);
      if (item.tag === "p" && item.center) element.className = "is-center";
    }
    renderItems(item.children, element, innerLink, options);
    parent.appendChild(element);
  }
}

/** The model as a `div` of class `cm-html-block`. */
export function renderHtmlModel(items: readonly HtmlItem[], options: RenderOptions): HTMLDivElement {
  const block = document.createElement("div");
  block.className = "cm-html-block";
  renderItems(items, block, null, options);
  return block;
}
