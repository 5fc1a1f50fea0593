// The bar above a document's text that says who changed the file from outside, with the way
// back: the disk version after a merge that kept the user's text, the undo of the agent change,
// and the history. It slides in and out, and the text below moves with it instead of jumping.
import { showPanel, type EditorView } from "@codemirror/view";
import type { Extension } from "@codemirror/state";
import type { Timers } from "../bridge/shell_client";
import { buildElement } from "../dom/build_element";
import { formatClockTime } from "../i18n/date_time";
import { uiText } from "../i18n/ui_text";
import { lineStatistics } from "../merge";
import type { OutsideRound } from "./outside_history";
import "./outside.css";

/** How long the bar takes to slide in or out. */
export const BAR_SLIDE_MS = 180;
/** The bar's easing, the same as the page's other panels. */
export const BAR_SLIDE_EASING = "cubic-bezier(0.4, 0, 0.2, 1)";

/** What the bar reads from its view, and what its buttons do. */
export interface AgentBarSource {
  newest(): OutsideRound | null;
  hasUnmergedDisk(): boolean;
  /** The undo stack holds an entry (ready or in conflict). */
  canUndo(): boolean;
  useDiskVersion(): void;
  undo(): void;
  history(): void;
  focusText(): void;
  geometryChanged(): void;
  /** The editor whose scroller moves with the bar; null before it is made. */
  editor(): EditorView | null;
}

export interface AgentBarEnvironment {
  readonly timers: Timers;
  /** Runs `callback` before the next paint. */
  nextFrame(callback: () => void): void;
  /** The user prefers reduced motion. */
  reducedMotion(): boolean;
}

type Direction = "in" | "out";

export class AgentBar {
  readonly element: HTMLElement;
  private dismissed = true;
  private note: string | null = null;
  private animations: Animation[] = [];
  private sliding: Direction | null = null;
  private heldSlide: Direction | null = null;
  private holding = false;

  constructor(
    private readonly source: AgentBarSource,
    private readonly environment: AgentBarEnvironment,
  ) {
    this.element = buildElement("div", { class: "tv-agentbar", hidden: true });
  }

  /** The bar as a panel over the editor's text. */
  get extension(): Extension {
    return showPanel.of(() => ({ dom: this.element, top: true }));
  }

  get shown(): boolean {
    return !this.element.hidden && this.sliding !== "out";
  }

  get noteText(): string | null {
    return this.note;
  }

  /** A new or extended round: the bar shows again, without an old note. */
  roundChanged(): void {
    this.dismissed = false;
    this.note = null;
    this.render();
  }

  showNote(text: string): void {
    this.note = text;
    this.dismissed = false;
    this.render();
  }

  dismiss(): void {
    this.dismissed = true;
    this.note = null;
    this.render();
    this.source.focusText();
  }

  /** Holds slides while a table resize drag runs; the newest one held runs when it ends. */
  hold(holding: boolean): void {
    this.holding = holding;
    if (holding || this.heldSlide === null) return;
    const direction = this.heldSlide;
    this.heldSlide = null;
    this.slide(direction);
  }

  render(): void {
    const newest = this.source.newest();
    if (this.dismissed || (newest === null && this.note === null)) {
      if (!this.element.hidden) this.slide("out");
      return;
    }
    const focusedKey = this.focusedKey();
    const text = this.note ?? this.roundText(newest!);
    const button = (key: string, fk: string, action: () => void, shown?: string) => {
      const label = uiText(key);
      return buildElement(
        "button",
        { class: "tv-agentbar-button", type: "button", title: label, "data-fk": fk, on: { click: action } },
        shown ?? label,
      );
    };
    const children: HTMLElement[] = [buildElement("span", { class: "tv-agentbar-text", title: text }, text)];
    if (this.note !== null && this.source.hasUnmergedDisk()) {
      children.push(button("editor.doc.use_the_disk_version", "agentbar:disk", () => this.source.useDiskVersion()));
    }
    if (this.source.canUndo()) {
      const undo = button("editor.doc.undo_agent_change", "agentbar:undo", () => this.source.undo());
      // A click puts the focus back into the text; the keyboard keeps it in the bar.
      undo.addEventListener("mouseup", () => this.source.focusText());
      children.push(undo);
    }
    children.push(button("editor.doc.history", "agentbar:history", () => this.source.history()));
    const close = button("editor.doc.close_the_bar", "agentbar:close", () => this.dismiss(), "×");
    close.classList.add("tv-agentbar-close");
    close.setAttribute("aria-label", uiText("editor.doc.close_the_bar"));
    children.push(close);
    this.element.replaceChildren(...children);
    if (focusedKey !== null) {
      const same = this.element.querySelector<HTMLElement>(`[data-fk="${focusedKey}"]`);
      if (same) same.focus();
      else this.source.focusText();
    }
    if (this.element.hidden || this.sliding === "out") this.slide("in");
  }

  destroy(): void {
    for (const animation of this.animations) animation.cancel();
    this.animations = [];
  }

  private roundText(round: OutsideRound): string {
    const { added, removed } = lineStatistics(round.before, round.after);
    return uiText("editor.doc.x_changed_this_file_at", {
      kind: uiText(round.kind === "agent" ? "editor.doc.an_agent" : "editor.doc.a_program_on_disk"),
      time: formatClockTime(round.end),
      added,
      removed,
    });
  }

  private focusedKey(): string | null {
    const active = this.element.ownerDocument.activeElement;
    if (!(active instanceof HTMLElement) || !this.element.contains(active)) return null;
    return active.dataset["fk"] ?? null;
  }

  private slide(direction: Direction): void {
    if (this.holding) {
      this.heldSlide = direction;
      return;
    }
    for (const animation of this.animations) animation.cancel();
    this.animations = [];
    this.sliding = null;
    const bar = this.element;
    bar.hidden = false;
    const done = () => {
      if (direction === "out") bar.hidden = true;
      this.sliding = null;
      this.source.geometryChanged();
    };
    if (this.environment.reducedMotion() || typeof bar.animate !== "function") {
      done();
      return;
    }
    const height = bar.offsetHeight;
    const hiddenAt = `translateY(${-height}px)`;
    const frames = direction === "in" ? [{ transform: hiddenAt }, { transform: "none" }] : [{ transform: "none" }, { transform: hiddenAt }];
    const timing: KeyframeAnimationOptions = { duration: BAR_SLIDE_MS, easing: BAR_SLIDE_EASING, fill: "forwards" };
    const moving: Element[] = [bar];
    for (let next = bar.nextElementSibling; next; next = next.nextElementSibling) moving.push(next);
    const scroller = this.source.editor()?.scrollDOM;
    if (scroller) moving.push(scroller);
    const container = bar.parentElement;
    this.animations = moving.map((element) => element.animate(frames, timing));
    // The bar slides under the container's top edge, never over what stands above the editor.
    if (container) this.animations.push(container.animate([{ clipPath: "inset(0)" }, { clipPath: "inset(0)" }], timing));
    const animations = this.animations;
    for (const animation of animations) animation.pause();
    this.sliding = direction;
    void animations[0]!.finished.then(
      () => {
        if (this.animations !== animations) return;
        for (const animation of animations) animation.cancel();
        this.animations = [];
        done();
      },
      () => {},
    );
    this.environment.nextFrame(() =>
      this.environment.nextFrame(() =>
        this.environment.timers.setTimeout(() => {
          if (this.animations === animations) for (const animation of animations) animation.play();
        }, 0),
      ),
    );
  }
}
