// The page's one modal dialog at a time: the host's questions and the page's own wait in a queue
// and show in the order asked, except that questions asked while an answer runs come first.
import type { PageMessage } from "../bridge/host_bridge";
import { buildElement, focusableElements } from "../dom/build_element";
import { buttonOrder, readHostDialog, type DialogSpec } from "./dialog_model";
import "./dialogs.css";

/** A question for the queue. */
export interface DialogRequest {
  /** Builds the dialog's content when it shows, so its texts follow the current language. */
  readonly view: () => DialogSpec;
  /** Shown between the text and the buttons. */
  readonly body?: HTMLElement | null;
  readonly answer: (choice: string) => void;
}

export interface DialogQueueOptions {
  readonly window: Window;
  /** The host's platform; null before the host said. */
  platform(): string | null;
  readonly send: (message: PageMessage) => void;
  /** Closes any popup menu: one menu or one dialog at a time. */
  closeMenu(): void;
  readonly log: { warn(...items: unknown[]): void };
}

interface Shown {
  readonly request: DialogRequest;
  readonly cancel: string;
  readonly returnFocus: HTMLElement | null;
}

/** The platform whose order keeps the primary button first, and the one assumed before the host says. */
const DEFAULT_PLATFORM = "windows";

export class DialogQueue {
  readonly backdrop: HTMLElement;
  private readonly queue: DialogRequest[] = [];
  private current: Shown | null = null;
  private shown = 0;
  private answering = false;
  private readonly followUps: DialogRequest[] = [];
  private inertByUs: HTMLElement[] = [];
  private readonly document: Document;

  constructor(private readonly options: DialogQueueOptions) {
    this.document = options.window.document;
    this.backdrop = buildElement("div", { class: "tv-dialog-backdrop", hidden: true });
    this.document.body.append(this.backdrop);
    // Before the page's key routing, which must never see a key while a dialog shows.
    options.window.addEventListener("keydown", (event) => this.onKey(event), true);
  }

  get isOpen(): boolean {
    return this.current !== null;
  }

  /** A host `dialog` message: shown in turn and answered with `dialogResult`. */
  onMessage(message: Readonly<Record<string, unknown>>): void {
    const read = readHostDialog(message);
    if (!read.ok) {
      this.options.log.warn("[tessaravine] a dialog that the page cannot show");
      // Unanswered, the host's asker would wait for ever.
      if (read.dialogId !== null) this.options.send({ type: "dialogResult", dialogId: read.dialogId, choice: "cancel" });
      return;
    }
    const { dialogId, view } = read.dialog;
    this.ask({ view, answer: (choice) => this.options.send({ type: "dialogResult", dialogId, choice }) });
  }

  /** Asks the question in turn; the result withdraws it. */
  ask(request: DialogRequest): () => void {
    if (this.answering) {
      this.followUps.push(request);
    } else {
      this.queue.push(request);
      if (!this.current) this.showNext();
    }
    return () => this.withdraw(request);
  }

  withdraw(request: DialogRequest): void {
    remove(this.queue, request);
    remove(this.followUps, request);
    if (this.current?.request !== request) return;
    const returnFocus = this.current.returnFocus;
    this.hide();
    if (!this.showNext()) returnFocus?.focus();
  }

  /** Whether a dialog showed. */
  private showNext(): boolean {
    const request = this.queue.shift();
    if (!request) return false;
    this.options.closeMenu();
    const spec = request.view();
    const n = ++this.shown;
    const titleId = `tv-dialog-title-${n}`;
    const textId = `tv-dialog-text-${n}`;
    const platform = this.options.platform() ?? DEFAULT_PLATFORM;
    const buttons = buttonOrder(spec.buttons, platform).map((button) =>
      buildElement(
        "button",
        {
          type: "button",
          class: button.primary ? "tv-dialog-button primary" : "tv-dialog-button",
          "data-choice": button.choice,
          on: { click: () => this.answer(button.choice) },
        },
        button.label,
      ),
    );
    const dialog = buildElement(
      "div",
      {
        class: `tv-dialog tv-dialog-${spec.level}`,
        role: spec.level === "info" ? "dialog" : "alertdialog",
        "aria-modal": "true",
        "aria-labelledby": titleId,
        "aria-describedby": textId,
      },
      buildElement("h2", { class: "tv-dialog-title", id: titleId }, spec.title),
      buildElement("p", { class: "tv-dialog-text", id: textId }, spec.text),
      request.body ?? null,
      buildElement("div", { class: "tv-dialog-buttons" }, buttons),
    );
    const active = this.document.activeElement;
    this.current = {
      request,
      cancel: spec.cancel,
      returnFocus: active instanceof HTMLElement && active !== this.document.body ? active : null,
    };
    this.backdrop.replaceChildren(dialog);
    this.backdrop.hidden = false;
    for (const child of this.document.body.children) {
      if (child === this.backdrop || !(child instanceof HTMLElement) || child.inert) continue;
      child.inert = true;
      this.inertByUs.push(child);
    }
    (buttons.find((button) => button.classList.contains("primary")) ?? buttons[0])?.focus();
    return true;
  }

  private hide(): void {
    this.current = null;
    this.backdrop.hidden = true;
    this.backdrop.replaceChildren();
    for (const element of this.inertByUs) element.inert = false;
    this.inertByUs = [];
  }

  private answer(choice: string): void {
    const shown = this.current;
    if (!shown) return;
    this.hide();
    this.answering = true;
    try {
      shown.request.answer(choice);
    } finally {
      this.answering = false;
      this.queue.unshift(...this.followUps.splice(0));
      if (!this.showNext()) shown.returnFocus?.focus();
    }
  }

  private onKey(event: KeyboardEvent): void {
    if (!this.current) return;
    // The key travels no further: the page's routing never sees it.
    event.stopImmediatePropagation();
    if (event.key === "Escape") {
      event.preventDefault();
      this.answer(this.current.cancel);
      return;
    }
    const focusable = focusableElements(this.backdrop);
    const active = this.document.activeElement;
    const at = focusable.indexOf(active as HTMLElement);
    const step = (by: number) => {
      event.preventDefault();
      if (focusable.length === 0) return;
      const from = at < 0 ? (by > 0 ? -1 : 0) : at;
      focusable[(from + by + focusable.length) % focusable.length]!.focus();
    };
    if (event.key === "Tab") {
      step(event.shiftKey ? -1 : 1);
      return;
    }
    if ((event.key === "ArrowLeft" || event.key === "ArrowRight") && at >= 0) {
      step(event.key === "ArrowRight" ? 1 : -1);
      return;
    }
    // Enter and Space press the focused button; nothing typed reaches the page.
    const onButton = active instanceof HTMLButtonElement && this.backdrop.contains(active);
    if (!onButton) event.preventDefault();
  }
}

function remove<T>(list: T[], item: T): void {
  const at = list.indexOf(item);
  if (at >= 0) list.splice(at, 1);
}
