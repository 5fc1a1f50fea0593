// The card that asks once how Tessaravine should look for updates. The host goes online for
// updates only after that choice, so the card shows while the settings hold no mode; closing it
// sends nothing and it asks again at the next start.
import { buildElement } from "../dom/build_element";
import { onUiLanguageChange, uiLanguage, uiText } from "../i18n/ui_text";
import { icon } from "../markdown/icons";
import type { UpdateMode } from "../state/ui_records";
import type { UiState } from "../state/ui_state";
import { effectiveUpdateMode, updateModeChoices } from "../settings/settings_model";
import { siteAddress } from "../settings/site_addresses";
import { needsUpdateModeChoice } from "./update_choice";
import "./firststart.css";

export interface FirstStartOptions {
  readonly container: HTMLElement;
  readonly ui: UiState;
  /** Puts the focus back into the current editor. */
  readonly onClose: () => void;
  readonly onHidden: () => void;
}

const FOCUS_KEY = "data-focus-key";

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class FirstStartPanel {
  readonly element: HTMLElement;
  private picked: UpdateMode | null = null;
  private dismissed = false;
  private busy = false;
  private error: string | null = null;
  private settingsAsked = false;
  private shown = false;

  constructor(private readonly options: FirstStartOptions) {
    this.element = buildElement("section", {
      class: "tv-firststart tv-corner-card",
      hidden: true,
      "aria-labelledby": "tv-firststart-title",
      on: { keydown: (event) => this.onKey(event as KeyboardEvent) },
    });
    options.container.after(this.element);
    options.ui.onUiChange((topic) => {
      if (topic === "host") this.askSettings();
      if (topic === "settings" || topic === "host") this.decide();
      else if (topic === "update" && this.shown) this.render();
    });
    // The interface language follows the same settings, after this card decided on them.
    onUiLanguageChange(() => this.render());
    this.decide();
  }

  isShown(): boolean {
    return this.shown;
  }

  /** The checked option, else the first button; false while hidden. */
  focus(): boolean {
    if (!this.shown) return false;
    const target =
      this.element.querySelector<HTMLElement>("input[type='radio']:checked") ?? this.element.querySelector("button");
    target?.focus();
    return target !== null;
  }

  /** Asks again as at the page's start. */
  reset(): void {
    this.dismissed = false;
    this.picked = null;
    this.error = null;
    this.decide();
  }

  private askSettings(): void {
    const ui = this.options.ui;
    if (ui.settings || this.settingsAsked) return;
    this.settingsAsked = true;
    ui.shellCall("getSettings").then(
      (settings) => {
        if (!ui.settings) ui.applySettings(settings);
      },
      () => {},
    );
  }

  private decide(): void {
    const show = !this.dismissed && needsUpdateModeChoice(this.options.ui.settings);
    const was = this.shown;
    this.shown = show;
    if (show) this.render();
    else {
      this.element.hidden = true;
      this.element.replaceChildren();
    }
    if (was && !show) this.options.onHidden();
  }

  private choice(): UpdateMode {
    return effectiveUpdateMode(this.picked ?? "automatic", this.options.ui.update) ?? "automatic";
  }

  render(): void {
    if (!this.shown) return;
    const focused = document.activeElement instanceof HTMLElement && this.element.contains(document.activeElement)
      ? document.activeElement.getAttribute(FOCUS_KEY)
      : null;
    const title = uiText("ui.firststart.updates");
    const chosen = this.choice();
    const options = updateModeChoices(this.options.ui.update).map((choice) =>
      buildElement(
        "label",
        { class: "tv-firststart-option" },
        buildElement("input", {
          type: "radio",
          name: "tv-firststart-mode",
          value: choice.value,
          checked: choice.value === chosen,
          [FOCUS_KEY]: `mode:${choice.value}`,
          on: { change: () => (this.picked = choice.value) },
        }),
        buildElement("span", null, uiText(choice.labelKey)),
      ),
    );
    const content = buildElement(
      "div",
      null,
      buildElement(
        "button",
        {
          type: "button",
          class: "tv-firststart-close",
          "aria-label": uiText("ui.firststart.close_tessaravine_stays_offline_and"),
          title: uiText("ui.firststart.close_ask_again_at_the"),
          [FOCUS_KEY]: "close",
          on: { click: () => this.close() },
        },
        icon("x", 14),
      ),
      buildElement("h2", { id: "tv-firststart-title", class: "tv-firststart-title" }, title),
      buildElement("div", { role: "radiogroup", "aria-label": title, class: "tv-firststart-options" }, options),
      this.error !== null && buildElement("p", { role: "alert", class: "tv-firststart-error" }, this.error),
      buildElement(
        "div",
        { class: "tv-firststart-footer" },
        buildElement(
          "button",
          {
            type: "button",
            class: "tv-link-button",
            [FOCUS_KEY]: "privacy",
            on: { click: () => this.openPrivacy() },
          },
          uiText("ui.firststart.privacy_notice"),
        ),
        buildElement(
          "button",
          {
            type: "button",
            class: "tv-firststart-confirm primary",
            disabled: this.busy,
            [FOCUS_KEY]: "confirm",
            on: { click: () => void this.confirm() },
          },
          uiText("ui.firststart.confirm"),
        ),
      ),
    );
    this.element.replaceChildren(...content.childNodes);
    this.element.hidden = false;
    if (focused !== null) {
      const again = this.element.querySelector<HTMLElement>(`[${FOCUS_KEY}="${focused}"]`);
      (again && !again.matches(":disabled") ? again : this.element.querySelector<HTMLElement>("input:checked"))?.focus();
    }
  }

  private openPrivacy(): void {
    const target = siteAddress("privacyUpdates", uiLanguage());
    this.options.ui.shellCall("openExternal", { target }).catch((error: unknown) => {
      this.error = errorText(error);
      this.render();
    });
  }

  private focusInside(): boolean {
    return document.activeElement !== null && this.element.contains(document.activeElement);
  }

  async confirm(): Promise<void> {
    if (this.busy) return;
    const ui = this.options.ui;
    const inside = this.focusInside();
    this.busy = true;
    this.error = null;
    this.render();
    try {
      const settings = await ui.shellCall("updateSettings", { updateMode: this.choice() });
      this.busy = false;
      ui.applySettings(settings);
      if (inside) this.options.onClose();
    } catch (error) {
      this.busy = false;
      this.error = errorText(error);
      this.render();
    }
  }

  close(): void {
    if (!this.shown) return;
    const inside = this.focusInside();
    this.dismissed = true;
    this.shown = false;
    this.element.hidden = true;
    this.element.replaceChildren();
    if (inside) this.options.onClose();
    this.options.onHidden();
  }

  private onKey(event: KeyboardEvent): void {
    if (event.key !== "Escape" || event.isComposing) return;
    event.preventDefault();
    event.stopPropagation();
    this.close();
  }
}
