// `HelpMarkdown`: the help tree drawn as elements. Every text of the input becomes a text node;
// a link is an element without an address of its own that asks the host to open its https
// target (the host checks the address again before it opens anything).
import { buildElement } from "../dom/build_element";
import {
  LAZY_DRAW_CHARACTERS,
  estimatedBlockHeight,
  helpMarkdownTree,
  type HelpNode,
  type HelpTreeOptions,
} from "./help_markdown_tree";

export interface HelpMarkdownOptions extends HelpTreeOptions {
  /** Opens a clickable link's https address. */
  readonly openLink: (target: string) => void;
}

function draw(node: HelpNode, options: HelpMarkdownOptions): Node {
  if (typeof node === "string") return document.createTextNode(node);
  const children = node.children.map((child) => draw(child, options));
  if (node.link !== undefined) {
    const target = node.link;
    return buildElement(
      "a",
      {
        class: "tv-help-link",
        role: "link",
        tabindex: "0",
        title: target,
        on: {
          click: (event) => {
            event.preventDefault();
            options.openLink(target);
          },
          keydown: (event) => {
            if ((event as KeyboardEvent).key !== "Enter") return;
            event.preventDefault();
            options.openLink(target);
          },
        },
      },
      children,
    );
  }
  const element = document.createElement(node.tag);
  for (const [name, value] of Object.entries(node.attrs ?? {})) {
    if (name === "checked") (element as HTMLInputElement).checked = true;
    element.setAttribute(name, value);
  }
  element.append(...children);
  return element;
}

/** The rendered help text; a text over 50,000 characters draws its blocks as they come into view. */
export function renderHelpMarkdown(text: string, options: HelpMarkdownOptions): HTMLElement {
  const lazy = text.length > LAZY_DRAW_CHARACTERS;
  const container = buildElement("div", { class: "tv-help-markdown" });
  for (const { block, source } of helpMarkdownTree(text, options)) {
    const drawn = draw(block, options) as HTMLElement;
    if (lazy) {
      drawn.classList.add("tv-help-lazy");
      drawn.style.setProperty("contain-intrinsic-size", `auto ${estimatedBlockHeight(block, source).toFixed(2)}em`);
    }
    container.append(drawn);
  }
  return container;
}
