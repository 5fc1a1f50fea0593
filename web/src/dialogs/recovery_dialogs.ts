// What to do with edits kept from an earlier run, as the recovery bar's buttons ask: see the
// difference, open them in a tab of their own, or discard them after a second question.
import { buildElement } from "../dom/build_element";
import { uiText } from "../i18n/ui_text";
import { recoveryDifferenceSpec, recoveryDiscardSpec, type DialogSpec } from "./dialog_model";
import type { DialogQueue } from "./dialog_queue";
import { diffBlock } from "./diff_block";

/** What the recovery questions need of a document view. */
export interface RecoveryView {
  readonly id: string;
  readonly fileName: string;
  readonly text: string;
  /** The kept edits the view offers; null when it offers none. */
  readonly offer: { readonly text: string; readonly cause: string | null } | null;
}

export interface RecoveryDialogsOptions {
  readonly queue: DialogQueue;
  shellCall(method: string, params: Record<string, unknown>): Promise<unknown>;
  readonly log: { warn(...items: unknown[]): void };
}

export class RecoveryDialogs {
  /** The open questions by docId, each with its withdraw function. */
  private readonly asked = new Map<string, Set<() => void>>();

  constructor(private readonly options: RecoveryDialogsOptions) {}

  run(view: RecoveryView, action: string): void {
    const offer = view.offer;
    if (!offer) return;
    switch (action) {
      case "showDifference": {
        const name = view.fileName;
        const body = buildElement(
          "div",
          { class: "tv-dialog-diff" },
          diffBlock(view.text, offer.text, uiText("ui.recovery.diff_key"), uiText("ui.recovery.unsaved_edits_to", { name })),
        );
        this.ask(view, { view: () => recoveryDifferenceSpec(name, offer.cause), body }, (choice) => {
          if (choice !== "close") this.run(view, choice);
        });
        break;
      }
      case "openSeparately":
        this.send(view, "openSeparately");
        break;
      case "discard":
        this.ask(view, { view: () => recoveryDiscardSpec(view.fileName) }, (choice) => {
          if (choice === "discard") this.send(view, "discard");
        });
        break;
    }
  }

  forget(docId: string): void {
    const withdraws = this.asked.get(docId);
    if (!withdraws) return;
    this.asked.delete(docId);
    for (const withdraw of withdraws) withdraw();
  }

  private ask(
    view: RecoveryView,
    request: { view: () => DialogSpec; body?: HTMLElement },
    answer: (choice: string) => void,
  ): void {
    const withdraws = this.asked.get(view.id) ?? new Set<() => void>();
    this.asked.set(view.id, withdraws);
    const withdraw = this.options.queue.ask({
      ...request,
      answer: (choice) => {
        withdraws.delete(withdraw);
        if (withdraws.size === 0 && this.asked.get(view.id) === withdraws) this.asked.delete(view.id);
        answer(choice);
      },
    });
    withdraws.add(withdraw);
  }

  private send(view: RecoveryView, action: "openSeparately" | "discard"): void {
    this.options
      .shellCall("recoveryAction", { tabId: view.id, action })
      .catch((error: unknown) => this.options.log.warn(`[tessaravine] recoveryAction ${action} failed`, error));
  }
}
