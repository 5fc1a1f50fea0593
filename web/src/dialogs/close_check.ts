// The question after a tab's file changed on disk while the tab was closing: the change is in
// the tab now, so closing would lose nothing the user has not seen. One question per document;
// a second change before the answer adds to its count.
import { buildElement } from "../dom/build_element";
import { formatClockTime } from "../i18n/date_time";
import { uiPlural, uiText } from "../i18n/ui_text";
import { closeCheckSpec } from "./dialog_model";
import type { DialogQueue } from "./dialog_queue";
import { diffBlock } from "./diff_block";

/** What the close check needs of a document view. */
export interface CloseCheckView {
  readonly id: string;
  readonly fileName: string;
  readonly text: string;
}

export interface CloseCheckActions {
  /** Closes the tab after all. */
  close(tabId: string): void;
  /** Shows the tab that stays open. */
  show(tabId: string): void;
}

interface Question {
  view: CloseCheckView;
  readonly before: string;
  conflicts: number;
  readonly time: number;
  readonly body: HTMLElement;
  readonly withdraw: () => void;
}

export class CloseCheck {
  private readonly questions = new Map<string, Question>();

  constructor(
    private readonly queue: DialogQueue,
    private readonly actions: CloseCheckActions,
    private readonly clock: () => number,
  ) {}

  ask(view: CloseCheckView, before: string, conflicts: number): void {
    const open = this.questions.get(view.id);
    if (open) {
      open.conflicts += conflicts;
      open.view = view;
      this.render(open);
      return;
    }
    const body = buildElement("div", { class: "tv-dialog-diff tv-closecheck" });
    const docId = view.id;
    const withdraw = this.queue.ask({
      view: () => closeCheckSpec(view.fileName),
      body,
      answer: (choice) => {
        this.questions.delete(docId);
        if (choice === "close") this.actions.close(docId);
        else this.actions.show(docId);
      },
    });
    const question: Question = { view, before, conflicts, time: this.clock(), body, withdraw };
    this.questions.set(docId, question);
    this.render(question);
  }

  forget(docId: string): void {
    const question = this.questions.get(docId);
    if (!question) return;
    this.questions.delete(docId);
    question.withdraw();
  }

  /** The view's text changed: an open question shows the new difference. */
  refresh(view: CloseCheckView): void {
    const question = this.questions.get(view.id);
    if (!question) return;
    question.view = view;
    this.render(question);
  }

  private render(question: Question): void {
    const time = formatClockTime(question.time);
    question.body.replaceChildren(
      question.conflicts > 0
        ? buildElement(
            "p",
            { class: "tv-closecheck-conflict" },
            uiPlural("editor.doc.x_changes_from_disk_could_not", question.conflicts, { count: question.conflicts }),
          )
        : "",
      diffBlock(
        question.before,
        question.view.text,
        uiText("ui.history.changed_at", { kind: uiText("editor.doc.a_program_on_disk"), time }),
        uiText("ui.history.the_changes_at_x", { time }),
      ),
    );
  }
}
