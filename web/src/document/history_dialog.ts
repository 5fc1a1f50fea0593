// The page's one history dialog: a document's rounds of outside changes, newest first, each
// with its line diff, and the restore of the text from before any of them.
import { diffLines } from "../dialogs/diff_block";
import { buildElement, focusableElements } from "../dom/build_element";
import { formatClockTime } from "../i18n/date_time";
import { uiPlural, uiText } from "../i18n/ui_text";
import { lineStatistics } from "../merge";
import type { OutsideRound } from "./outside_history";
import "./outside.css";

/** What the dialog needs of a document. */
export interface HistoryTarget {
  /** The file name; null for an untitled document. */
  readonly title: string | null;
  rounds(): readonly OutsideRound[];
  /** Puts back the text from before the round; false when it is the text already. */
  restore(round: OutsideRound): boolean;
}

export interface HistoryDialogOptions<V> {
  readonly parent: HTMLElement;
  /** Whether the host is a Mac one (its undo key is Cmd+Z). */
  mac(): boolean;
  targetOf(view: V): HistoryTarget | null;
  /** The dialog closed; with the round whose text was restored, or null. */
  closed(view: V, restored: OutsideRound | null): void;
}

/** The undo key as the texts name it. */
export function undoKeyText(mac: boolean): string {
  return mac ? "Cmd+Z" : `${uiText("keys.ctrl")}+Z`;
}

/** A line count as the list shows it: "+" or "−" (U+2212) before the number. */
function counts(round: OutsideRound): string {
  const { added, removed } = lineStatistics(round.before, round.after);
  return `+${added} \u2212${removed}`;
}

function kindText(round: OutsideRound): string {
  return uiText(round.kind === "agent" ? "editor.doc.an_agent" : "editor.doc.a_program_on_disk");
}

const TITLE_ID = "tv-history-title";

export class HistoryDialog<V> {
  private backdrop: HTMLElement | null = null;
  private view: V | null = null;
  private target: HistoryTarget | null = null;
  private note: string | null = null;
  private selected: number | null = null;

  constructor(private readonly options: HistoryDialogOptions<V>) {}

  get isOpen(): boolean {
    return this.backdrop !== null;
  }

  open(view: V, note: string | null): void {
    const target = this.options.targetOf(view);
    if (!target) return;
    this.close(null, false);
    this.view = view;
    this.target = target;
    this.note = note;
    this.selected = target.rounds().at(-1)?.id ?? null;
    this.backdrop = buildElement("div", {
      class: "tv-history-backdrop",
      on: {
        mousedown: (event) => {
          if (event.target === this.backdrop) this.close(null);
        },
      },
    });
    this.backdrop.addEventListener("keydown", (event) => this.onKey(event));
    this.render();
    this.options.parent.append(this.backdrop);
    this.focusSelected();
  }

  /** Closes the dialog; `restored` is the round whose text came back. */
  close(restored: OutsideRound | null, tell = true): void {
    const backdrop = this.backdrop;
    if (!backdrop) return;
    const view = this.view!;
    this.backdrop = null;
    this.view = null;
    this.target = null;
    backdrop.remove();
    if (tell) this.options.closed(view, restored);
  }

  private get dialog(): HTMLElement | null {
    return this.backdrop?.querySelector<HTMLElement>(".tv-history") ?? null;
  }

  private render(): void {
    const target = this.target!;
    const rounds = [...target.rounds()].reverse();
    const selected = rounds.find((round) => round.id === this.selected) ?? null;
    const title = uiText("ui.history.history_of_x", { title: target.title ?? uiText("ui.history.untitled") });
    const list =
      rounds.length === 0
        ? buildElement("p", { class: "tv-history-empty" }, uiText("ui.history.no_changes_by_agents_or"))
        : buildElement(
            "div",
            { class: "tv-history-list" },
            rounds.map((round) =>
              buildElement(
                "button",
                {
                  class: "tv-history-item",
                  type: "button",
                  "data-round": round.id,
                  "aria-current": round.id === this.selected ? "true" : null,
                  on: { click: () => this.select(round.id) },
                },
                `${formatClockTime(round.start)} `,
                uiText(round.kind === "agent" ? "ui.history.who_agent" : "ui.history.who_disk"),
                round.edits > 1 ? uiPlural("ui.history.changes", round.edits, { count: round.edits }) : "",
                ` ${counts(round)}`,
              ),
            ),
          );
    const buttons = [
      buildElement("button", { class: "tv-history-close", type: "button", on: { click: () => this.close(null) } }, uiText("ui.history.close")),
      selected
        ? buildElement(
            "button",
            { class: "tv-history-restore primary", type: "button", on: { click: () => this.restore(selected) } },
            uiText("ui.history.restore_the_text_from_before"),
          )
        : null,
    ];
    const dialog = buildElement(
      "div",
      { class: "tv-history", role: "dialog", "aria-modal": "true", "aria-labelledby": TITLE_ID },
      buildElement("h2", { id: TITLE_ID }, title),
      this.note !== null ? buildElement("p", { class: "tv-history-note", role: "alert" }, this.note) : null,
      buildElement("p", { class: "tv-history-help" }, uiText("ui.history.each_entry_is_a_round", { undoKey: undoKeyText(this.options.mac()) })),
      buildElement("div", { class: "tv-history-body" }, list, selected ? this.diffOf(selected) : null),
      buildElement("div", { class: "tv-history-buttons" }, buttons),
    );
    this.backdrop!.replaceChildren(dialog);
  }

  private diffOf(round: OutsideRound): HTMLElement {
    const heading =
      round.start === round.end
        ? uiText("ui.history.changed_at", { kind: kindText(round), time: formatClockTime(round.end) })
        : uiText("ui.history.changed_from_to", {
            kind: kindText(round),
            start: formatClockTime(round.start),
            end: formatClockTime(round.end),
          });
    return buildElement(
      "div",
      { class: "tv-history-entry" },
      buildElement("p", { class: "tv-history-heading" }, heading),
      buildElement("pre", { class: "tv-history-diff" }, diffLines(round.before, round.after)),
    );
  }

  private select(id: number): void {
    this.selected = id;
    this.render();
    this.focusSelected();
  }

  private focusSelected(): void {
    const dialog = this.dialog;
    if (!dialog) return;
    const item = dialog.querySelector<HTMLElement>('.tv-history-item[aria-current="true"]');
    (item ?? dialog.querySelector<HTMLElement>(".tv-history-close"))?.focus();
  }

  private restore(round: OutsideRound): void {
    const changed = this.target!.restore(round);
    this.close(changed ? round : null);
  }

  private onKey(event: KeyboardEvent): void {
    const dialog = this.dialog;
    if (!dialog) return;
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      this.close(null);
      return;
    }
    const active = dialog.ownerDocument.activeElement;
    if ((event.key === "ArrowDown" || event.key === "ArrowUp") && active instanceof HTMLElement && active.matches(".tv-history-item")) {
      event.preventDefault();
      const items = [...dialog.querySelectorAll<HTMLElement>(".tv-history-item")];
      const at = items.indexOf(active) + (event.key === "ArrowDown" ? 1 : -1);
      const next = items[Math.min(Math.max(at, 0), items.length - 1)]!;
      this.select(Number(next.dataset["round"]));
      return;
    }
    if (event.key === "Tab") {
      const focusable = focusableElements(dialog);
      if (focusable.length === 0) return;
      const at = focusable.indexOf(active as HTMLElement);
      const last = focusable.length - 1;
      if (event.shiftKey ? at <= 0 : at === last || at === -1) {
        event.preventDefault();
        focusable[event.shiftKey ? last : 0]!.focus();
      }
    }
  }
}
