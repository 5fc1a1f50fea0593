// The page's one link popup: over a link it shows the link's address with Open, Edit and
// Remove; elsewhere (or for an edit) a small form of text and address that writes the link.
import type { Text } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { buildElement, focusableElements } from "../dom/build_element";
import { closeMenu } from "../dom/popup_menu";
import { uiText } from "../i18n/ui_text";
import { linkAtSelection, removeLink, unescapeLinkLabel, writeLink, type LinkAtSelection } from "./format_commands";
import { placeOverSelection } from "./popup_place";
import "./format.css";

/** The gap between the selection and the popup. */
const GAP = 6;

export interface LinkPopupContext {
  /** Follows a link's address as a click on the link would. */
  follow(view: EditorView, url: string): void;
}

interface Target {
  readonly view: EditorView;
  readonly doc: Text;
  readonly link: LinkAtSelection | null;
}

export class LinkPopup {
  private element: HTMLElement | null = null;
  private target: Target | null = null;
  private readonly onPointer = (event: PointerEvent) => {
    if (this.element && event.target instanceof Node && !this.element.contains(event.target)) this.close(false);
  };

  constructor(private readonly context: LinkPopupContext) {}

  get isOpen(): boolean {
    return this.element !== null;
  }

  /** The popup's element while it is open. */
  get dom(): HTMLElement | null {
    return this.element;
  }

  open(view: EditorView, editOnly = false): void {
    closeMenu();
    this.close(false);
    const link = linkAtSelection(view.state);
    this.target = { view, doc: view.state.doc, link };
    const content = link && !editOnly ? this.linkRow(link) : this.editForm(view, link);
    const element = buildElement(
      "div",
      {
        class: "tv-pop tv-linkpop",
        role: "dialog",
        "aria-label": uiText("ui.linkpopup.link"),
        on: { keydown: (event) => this.onKey(event as KeyboardEvent) },
      },
      content,
    );
    this.element = element;
    document.body.append(element);
    placeOverSelection(element, view, GAP, "below");
    document.addEventListener("pointerdown", this.onPointer, true);
    element.querySelector<HTMLElement>("[data-autofocus]")?.focus();
  }

  /** Closes the popup; with `focusEditor` the editor takes the focus back. */
  close(focusEditor: boolean): void {
    const view = this.target?.view;
    document.removeEventListener("pointerdown", this.onPointer, true);
    this.element?.remove();
    this.element = null;
    this.target = null;
    if (focusEditor) view?.focus();
  }

  private button(key: string, action: () => void, extra: Record<string, unknown> = {}): HTMLButtonElement {
    return buildElement("button", { type: "button", class: "tv-pop-button", ...extra, on: { click: action } }, uiText(key));
  }

  private linkRow(link: LinkAtSelection): HTMLElement {
    return buildElement(
      "div",
      { class: "tv-pop-row" },
      buildElement("span", { class: "tv-pop-url", title: link.url }, link.url),
      this.button("ui.linkpopup.open", () => this.follow(link), { "data-autofocus": true }),
      this.button("ui.linkpopup.edit", () => this.edit()),
      this.button("ui.linkpopup.remove", () => this.remove(link)),
    );
  }

  private editForm(view: EditorView, link: LinkAtSelection | null): HTMLElement {
    const { from, to } = view.state.selection.main;
    const text = buildElement("input", {
      class: "tv-pop-field tv-linkpop-text",
      type: "text",
      "aria-label": uiText("ui.linkpopup.link_text"),
      value: link ? unescapeLinkLabel(link.label) : view.state.sliceDoc(from, to),
    });
    const address = buildElement("input", {
      class: "tv-pop-field tv-linkpop-address",
      type: "text",
      "aria-label": uiText("ui.linkpopup.link_address"),
      placeholder: uiText("ui.linkpopup.url_placeholder"),
      spellcheck: "false",
      value: link?.url ?? "",
      "data-autofocus": true,
    });
    const apply = () => this.apply(text.value, address);
    const enter = (event: Event) => {
      if ((event as KeyboardEvent).key !== "Enter" || (event as KeyboardEvent).isComposing) return;
      event.preventDefault();
      apply();
    };
    text.addEventListener("keydown", enter);
    address.addEventListener("keydown", enter);
    return buildElement(
      "form",
      { class: "tv-linkpop-form", on: { submit: (event) => event.preventDefault() } },
      buildElement("label", { class: "tv-pop-label" }, uiText("ui.linkpopup.text"), text),
      buildElement("label", { class: "tv-pop-label" }, uiText("ui.linkpopup.address"), address),
      buildElement(
        "div",
        { class: "tv-pop-buttons" },
        this.button("ui.linkpopup.cancel", () => this.close(true)),
        this.button("ui.linkpopup.apply", apply, { class: "tv-pop-button is-primary" }),
      ),
    );
  }

  private follow(link: LinkAtSelection): void {
    const view = this.target?.view;
    this.close(false);
    if (view) this.context.follow(view, link.url);
  }

  private edit(): void {
    const view = this.target?.view;
    if (view) this.open(view, true);
  }

  private remove(link: LinkAtSelection): void {
    const target = this.target;
    if (!target) return;
    if (target.view.state.doc === target.doc) target.view.dispatch(removeLink(link));
    this.close(true);
  }

  private apply(text: string, address: HTMLInputElement): void {
    const target = this.target;
    if (!target) return;
    if (address.value.trim() === "") {
      address.focus();
      return;
    }
    const state = target.view.state;
    // A text changed meanwhile (from outside) leaves the link's old place unknown: the selection holds.
    const over = state.doc === target.doc ? target.link : null;
    target.view.dispatch(writeLink(state, text, address.value, over));
    this.close(true);
  }

  private onKey(event: KeyboardEvent): void {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      this.close(true);
      return;
    }
    if (event.key !== "Tab" || !this.element) return;
    const items = focusableElements(this.element);
    if (items.length === 0) return;
    const index = items.indexOf(document.activeElement as HTMLElement);
    const next = event.shiftKey ? (index <= 0 ? items.length - 1 : index - 1) : (index + 1) % items.length;
    event.preventDefault();
    items[next]!.focus();
  }
}
