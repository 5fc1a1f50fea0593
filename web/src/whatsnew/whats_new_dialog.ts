// What changed: after an update the running version's highlights show once as a modal dialog;
// a changed privacy notice shows even with the highlights switched off, as a small card. The
// about section of the settings opens the full form on request.
import { buildElement, focusableElements, type Child } from "../dom/build_element";
import { onUiLanguageChange, uiLanguage, uiText } from "../i18n/ui_text";
import { icon } from "../markdown/icons";
import { siteAddress } from "../settings/site_addresses";
import type { UiState } from "../state/ui_state";
import { PROMO_FILES, PROMO_IMAGES, RELEASE_NOTES } from "./carried";
import {
  findPromo,
  findReleaseNotes,
  parseInlineMarkdown,
  pendingPrivacyNotices,
  splitPrivacyLine,
  whatsNewMode,
  type CarriedFiles,
  type ReleaseNotes,
  type WhatsNewMode,
} from "./release_notes";
import "./whatsnew.css";

/** The page's own window frame (title bar and resize edges), which stays usable under the dialog. */
export interface WindowFrame {
  frameBottom(): number;
  frameElements(): HTMLElement[];
  blockTabs(on: boolean): void;
}

export interface WhatsNewOptions {
  readonly container: HTMLElement;
  readonly ui: UiState;
  /** Puts the focus back into the current editor. */
  readonly onClose: () => void;
  /** True while the first-start panel shows. */
  readonly blocked: () => boolean;
  readonly frame: WindowFrame | null;
  readonly log: { warn(...items: unknown[]): void };
}

export interface CarriedSet {
  readonly notes: CarriedFiles;
  readonly promos: CarriedFiles;
  readonly images: CarriedFiles;
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

function fill(element: HTMLElement, children: Child[]): void {
  element.replaceChildren(...buildElement("div", null, ...children).childNodes);
}

export class WhatsNewDialog {
  /** The small card of a privacy change. */
  readonly card: HTMLElement;
  readonly backdrop: HTMLElement;
  private readonly dialog: HTMLElement;
  private decided = false;
  private mode: WhatsNewMode = "none";
  private error: string | null = null;
  private waiting: ReleaseNotes | null = null;
  private earlierWaiting = false;
  private readonly acknowledged = new Set<string>();
  private inertByUs: HTMLElement[] = [];
  private files: CarriedSet;

  constructor(private readonly options: WhatsNewOptions) {
    this.files = { notes: RELEASE_NOTES, promos: PROMO_FILES, images: PROMO_IMAGES };
    const onKey = (event: Event) => this.onKey(event as KeyboardEvent);
    this.card = buildElement("section", { class: "tv-whatsnew-card tv-corner-card", hidden: true, on: { keydown: onKey } });
    this.dialog = buildElement("div", {
      class: "tv-whatsnew",
      role: "dialog",
      "aria-modal": "true",
      "aria-labelledby": "tv-whatsnew-title",
      on: { keydown: onKey },
    });
    this.backdrop = buildElement("div", { class: "tv-whatsnew-backdrop", hidden: true }, this.dialog);
    options.container.after(this.card, this.backdrop);
    options.ui.onUiChange((topic) => {
      if (topic === "host" || topic === "settings") this.check();
    });
    onUiLanguageChange(() => {
      if (this.isShown()) this.render();
    });
    document.addEventListener("focusin", (event) => this.onFocusIn(event));
    // Keys that reach the page outside the dialog (the focus on the body) still belong to it.
    document.addEventListener("keydown", (event) => {
      if (this.isModal && !(event.target instanceof Node && this.dialog.contains(event.target))) this.onKey(event);
    });
  }

  /** Whether the element belongs to the dialog or to the notice card. */
  contains(element: Element): boolean {
    return this.dialog.contains(element) || this.card.contains(element);
  }

  isShown(): boolean {
    return !this.card.hidden || !this.backdrop.hidden;
  }

  get isModal(): boolean {
    return !this.backdrop.hidden;
  }

  /** The running version's notes in the interface language. */
  notes(): ReleaseNotes | null {
    return findReleaseNotes(this.files.notes, this.options.ui.host?.version ?? null, uiLanguage());
  }

  check(): void {
    const ui = this.options.ui;
    if (this.decided || !ui.host || !ui.settings || this.options.blocked()) return;
    this.decided = true;
    const highlightsOn = ui.settings.whatsNew !== false;
    const notes = this.notes();
    this.computeWaiting(notes);
    this.mode = whatsNewMode(notes, ui.host.updatedFrom, highlightsOn, this.waiting !== null);
    if (this.mode !== "none") this.show();
  }

  private computeWaiting(notes: ReleaseNotes | null): void {
    this.earlierWaiting = false;
    this.waiting = null;
    const host = this.options.ui.host;
    if (!host) return;
    const from = host.updatedFrom;
    const seen = host.privacyNoticeSeen ?? (notes && from && from !== notes.version ? from : null);
    if (!seen) return;
    const list = pendingPrivacyNotices(this.files.notes, host.version, seen, uiLanguage());
    this.earlierWaiting = list.length > 1;
    const newest = list[0];
    if (newest && !this.acknowledged.has(newest.version)) this.waiting = newest;
  }

  /** Opens the full form from the settings; false without notes for the running version. */
  open(): boolean {
    const notes = this.notes();
    if (!notes) return false;
    if (this.mode === "privacy") this.hideCard();
    this.mode = "full";
    if (!this.waiting && notes.privacyChanged && !this.acknowledged.has(notes.version)) this.waiting = notes;
    this.show();
    return true;
  }

  focus(): boolean {
    const root = this.isModal ? this.dialog : this.card.hidden ? null : this.card;
    const first = root ? focusableElements(root)[0] : undefined;
    first?.focus({ preventScroll: true });
    return first !== undefined;
  }

  /** Undecided again, nothing waiting or acknowledged, both forms hidden. */
  reset(): void {
    this.hideCard();
    this.hideModal();
    this.decided = false;
    this.mode = "none";
    this.waiting = null;
    this.earlierWaiting = false;
    this.error = null;
    this.acknowledged.clear();
  }

  /** Other files in place of the carried ones (the tests' notes with privacy changes), then decides again. */
  useFiles(files: Partial<CarriedSet>): void {
    this.files = { ...this.files, ...files };
    this.reset();
    this.check();
  }

  private show(): void {
    this.error = null;
    this.render();
    if (this.mode === "full") {
      this.backdrop.style.top = `${this.options.frame?.frameBottom() ?? 0}px`;
      if (this.backdrop.hidden) {
        this.backdrop.hidden = false;
        this.makeInert();
      }
      this.focus();
    } else if (this.mode === "privacy") {
      this.card.hidden = false;
    }
  }

  /** Draws the current form again, as after a change of the interface language. */
  render(): void {
    const notes = this.notes();
    if (!notes) {
      this.hideCard();
      this.hideModal();
      return;
    }
    const root = this.mode === "privacy" ? this.card : this.dialog;
    const before = focusableElements(root).indexOf(document.activeElement as HTMLElement);
    if (this.mode === "privacy") fill(this.card, this.cardContent());
    else if (this.mode === "full") fill(this.dialog, this.dialogContent(notes));
    // A redraw replaces the focused control: the one at its place takes the focus.
    if (before >= 0) {
      const items = focusableElements(root);
      items[Math.min(before, items.length - 1)]?.focus({ preventScroll: true });
    }
  }

  private privacyTitle(): string {
    return uiText("ui.whatsnew.the_privacy_policy_changed").replace(/\.\s*$/, "");
  }

  private privacyBlock(): HTMLElement | null {
    const notice = this.waiting;
    if (!notice) return null;
    const line = splitPrivacyLine(notice.privacyLine);
    const language = uiLanguage();
    const link = line.link ?? { text: uiText("settings.sections.privacy_notice"), href: siteAddress("privacy", language) };
    const full = this.mode === "full";
    return buildElement(
      full ? "section" : "div",
      { class: "tv-whatsnew-privacy", ...(full && { "aria-label": this.privacyTitle() }) },
      full && buildElement("h3", { class: "tv-whatsnew-privacy-title" }, this.privacyTitle()),
      line.text !== "" && buildElement("p", null, this.inline(line.text)),
      this.earlierWaiting &&
        buildElement(
          "p",
          null,
          this.linkButton(uiText("ui.whatsnew.earlier_changes_are_in_the"), siteAddress("privacyChanges", language), () =>
            this.readPrivacy(siteAddress("privacyChanges", language)),
          ),
        ),
      buildElement(
        "p",
        null,
        this.linkButton(link.text, link.href, () => this.readPrivacy(link.href)),
      ),
    );
  }

  private closeButton(): HTMLElement {
    return buildElement(
      "button",
      {
        type: "button",
        class: "tv-whatsnew-close",
        "aria-label": uiText("ui.whatsnew.close"),
        title: uiText("ui.whatsnew.close_esc"),
        on: { click: () => this.close() },
      },
      icon("x", 14),
    );
  }

  private errorLine(): Child {
    return this.error !== null && buildElement("p", { role: "alert", class: "tv-whatsnew-error" }, this.error);
  }

  private cardContent(): Child[] {
    return [
      buildElement("h2", { class: "tv-whatsnew-title" }, this.privacyTitle()),
      this.privacyBlock(),
      this.errorLine(),
      this.closeButton(),
    ];
  }

  private dialogContent(notes: ReleaseNotes): Child[] {
    const promo = findPromo(this.files.promos, this.files.images, uiLanguage());
    this.dialog.classList.toggle("has-promo", promo !== null);
    const column = buildElement(
      "div",
      { class: "tv-whatsnew-notes" },
      buildElement(
        "h2",
        { id: "tv-whatsnew-title", class: "tv-whatsnew-title" },
        uiText("ui.whatsnew.whats_new_in", { version: notes.version }),
      ),
      this.privacyBlock(),
      buildElement(
        "ul",
        { class: "tv-whatsnew-highlights" },
        notes.highlights.map((item) => buildElement("li", null, this.inline(item))),
      ),
      buildElement(
        "p",
        null,
        this.linkButton(uiText("ui.whatsnew.all_changes"), siteAddress("changelog", uiLanguage()), () =>
          this.openAddress(siteAddress("changelog", uiLanguage())),
        ),
      ),
      this.errorLine(),
    );
    const image = (src: string, look: string) =>
      buildElement("img", { src, alt: "", draggable: "false", class: look ? `tv-whatsnew-image ${look}` : "tv-whatsnew-image" });
    const side =
      promo &&
      buildElement(
        "aside",
        { class: "tv-whatsnew-promo" },
        promo.ad &&
          buildElement(
            "p",
            { class: "tv-whatsnew-ad" },
            buildElement("span", { class: "tv-whatsnew-ad-label" }, uiText("ui.whatsnew.ad")),
            " ",
            uiText("ui.whatsnew.from_the_maker_of_tessaravine"),
          ),
        promo.imageLight === promo.imageDark
          ? image(promo.imageLight, "")
          : [image(promo.imageLight, "is-light"), image(promo.imageDark, "is-dark")],
        buildElement("p", null, this.inline(promo.text)),
        buildElement(
          "button",
          { type: "button", class: "tv-whatsnew-button primary", title: promo.url, on: { click: () => this.openAddress(promo.url) } },
          promo.label,
        ),
      );
    return [column, side, this.closeButton()];
  }

  private inline(text: string): Child[] {
    return parseInlineMarkdown(text).map((segment) => {
      switch (segment.kind) {
        case "bold":
          return buildElement("strong", null, segment.text);
        case "code":
          return buildElement("code", null, segment.text);
        case "link":
          return this.linkButton(segment.text, segment.href, () => this.openAddress(segment.href));
        default:
          return segment.text;
      }
    });
  }

  private linkButton(text: string, address: string, run: () => void): HTMLElement {
    return buildElement("button", { type: "button", class: "tv-link-button", title: address, on: { click: run } }, text);
  }

  private async openAddress(target: string): Promise<boolean> {
    try {
      await this.options.ui.shellCall("openExternal", { target });
      return true;
    } catch (error) {
      this.error = errorText(error);
      this.render();
      return false;
    }
  }

  private readPrivacy(address: string): void {
    void this.openAddress(address);
    this.acknowledge();
    if (this.mode === "privacy") this.close();
    else this.render();
  }

  private acknowledge(): void {
    const notice = this.waiting;
    if (!notice) return;
    this.waiting = null;
    this.earlierWaiting = false;
    this.acknowledged.add(notice.version);
    const ui = this.options.ui;
    if (ui.host) ui.host = { ...ui.host, privacyNoticeSeen: notice.version };
    ui.shellCall("privacyNoticeSeen", { version: notice.version }).catch((error: unknown) =>
      this.options.log.warn("[tessaravine] privacyNoticeSeen failed", error),
    );
  }

  close(): void {
    const active = document.activeElement;
    const inside = (active !== null && this.card.contains(active)) || this.isModal;
    this.acknowledge();
    this.hideCard();
    this.hideModal();
    if (inside) this.options.onClose();
  }

  private hideCard(): void {
    this.card.hidden = true;
    this.card.replaceChildren();
  }

  private hideModal(): void {
    if (this.backdrop.hidden) return;
    this.backdrop.hidden = true;
    this.dialog.replaceChildren();
    for (const element of this.inertByUs) element.inert = false;
    this.inertByUs = [];
    this.options.frame?.blockTabs(false);
  }

  /** Everything but the dialog, the window frame and in-page dialogs goes inert. */
  private makeInert(): void {
    const kept = [this.backdrop, ...(this.options.frame?.frameElements() ?? [])];
    const visit = (element: Element) => {
      for (const child of element.children) {
        if (!(child instanceof HTMLElement) || kept.includes(child) || child.inert) continue;
        if (child.classList.contains("tv-dialog-backdrop")) continue;
        if (kept.some((keep) => child.contains(keep))) visit(child);
        else {
          child.inert = true;
          this.inertByUs.push(child);
        }
      }
    };
    visit(document.body);
    this.options.frame?.blockTabs(true);
  }

  private onKey(event: KeyboardEvent): void {
    if (event.isComposing) return;
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      this.close();
      return;
    }
    if (event.key !== "Tab" || !this.isModal) return;
    const items = focusableElements(this.dialog);
    if (items.length === 0) return;
    const index = items.indexOf(document.activeElement as HTMLElement);
    const next = event.shiftKey ? (index <= 0 ? items.length - 1 : index - 1) : index === items.length - 1 ? 0 : index + 1;
    event.preventDefault();
    items[next]!.focus();
  }

  private onFocusIn(event: FocusEvent): void {
    if (!this.isModal) return;
    const target = event.target;
    if (!(target instanceof Node) || this.dialog.contains(target)) return;
    if (target instanceof Element && target.closest(".tv-dialog-backdrop")) return;
    window.setTimeout(() => {
      if (this.isModal && !this.dialog.contains(document.activeElement)) this.focus();
    }, 0);
  }
}
