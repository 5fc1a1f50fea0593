// The page's one live region: what screen readers are told of changes the user did not make.
import type { Timers } from "../bridge/shell_client";
import { buildElement } from "../dom/build_element";
import "./outside.css";

/** The wait between clearing the region and setting the text, so that a repeat is read again. */
export const ANNOUNCE_DELAY_MS = 50;

export class Announcer {
  readonly element: HTMLElement;
  private pending: unknown = null;

  constructor(
    parent: HTMLElement,
    private readonly timers: Timers,
  ) {
    this.element = buildElement("div", { class: "tv-announce", role: "status", "aria-live": "polite", "aria-atomic": "true" });
    parent.append(this.element);
  }

  announce(text: string): void {
    if (this.pending !== null) this.timers.clearTimeout(this.pending);
    this.element.textContent = "";
    this.pending = this.timers.setTimeout(() => {
      this.pending = null;
      this.element.textContent = text;
    }, ANNOUNCE_DELAY_MS);
  }
}
