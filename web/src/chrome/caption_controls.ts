// The window's own caption buttons, and the maximize button's rectangle and hover look for a
// host with snap layouts.
import type { HostMessage } from "../bridge/host_messages";
import { buildElement } from "../dom/build_element";
import { uiText } from "../i18n/ui_text";
import type { PageMessage } from "../bridge/host_bridge";
import type { CaptionButton, WindowState } from "../state/ui_records";
import { fireCall, platformOf, type ChromeContext } from "./chrome_context";
import { restores, type ChromeLayout } from "./window_chrome";

const GLYPHS: Readonly<Record<CaptionButton | "restore", string>> = {
  minimize: "\uE921",
  maximize: "\uE922",
  restore: "\uE923",
  close: "\uE8BB",
};

const PATHS: Readonly<Record<CaptionButton | "restore", string>> = {
  minimize: "M4 8.5h8",
  close: "M4.5 4.5l7 7M11.5 4.5l-7 7",
  maximize: "M4.5 4.5h7v7h-7z",
  restore: "M5.5 6.5h5v5h-5z M7 4.5h4.5v4.5",
};

const LABELS: Readonly<Record<CaptionButton | "restore", string>> = {
  minimize: "ui.controls.minimize",
  maximize: "ui.controls.maximize",
  restore: "ui.controls.restore",
  close: "ui.controls.close",
};

const SVG = "http://www.w3.org/2000/svg";

function face(path: string): HTMLElement {
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("viewBox", "0 0 16 16");
  svg.setAttribute("width", "16");
  svg.setAttribute("height", "16");
  svg.setAttribute("aria-hidden", "true");
  const line = document.createElementNS(SVG, "path");
  line.setAttribute("d", path);
  svg.append(line);
  return buildElement("span", { class: "tv-control-face" }, svg);
}

/** The caption buttons of the layout, or null when it has none. */
export function controlsElement(layout: ChromeLayout, window: WindowState, context: ChromeContext): HTMLElement | null {
  if (layout.side === null || layout.buttons.length === 0) return null;
  const filled = restores(window);
  const buttons = layout.buttons.map((kind) => {
    const look = kind === "maximize" && filled ? "restore" : kind;
    const label = uiText(LABELS[look]);
    const action = look;
    return buildElement(
      "button",
      {
        type: "button",
        class: `tv-control tv-control-${kind}`,
        "aria-label": label,
        title: label,
        tabindex: -1,
        "data-control": kind,
        on: {
          click: () =>
            fireCall(context, "windowCommand", { action }, action === "close" ? { timeoutMs: 0 } : undefined),
        },
      },
      layout.style === "windows"
        ? buildElement("span", { class: "tv-glyph", "aria-hidden": "true" }, GLYPHS[look])
        : face(PATHS[look]),
    );
  });
  return buildElement(
    "div",
    { class: `tv-controls tv-controls-${layout.style} tv-controls-${layout.side}` },
    buttons,
  );
}

const round2 = (value: number) => Math.round(value * 100) / 100;

/** Reports where the drawn maximize button is, and shows the hover the host reports back. */
export class CaptionReporter {
  private hover = false;
  private pressed = false;
  private lastSent = "null";
  private listening = false;
  private observer: ResizeObserver | null = null;

  constructor(
    private readonly context: ChromeContext,
    private readonly send: (message: PageMessage) => void,
    private readonly root: () => HTMLElement | null,
  ) {}

  private maximizeButton(): HTMLElement | null {
    return this.root()?.querySelector<HTMLElement>(".tv-controls-windows .tv-control-maximize") ?? null;
  }

  private applyHover(): void {
    const button = this.maximizeButton();
    button?.classList.toggle("is-hover", this.hover);
    button?.classList.toggle("is-pressed", this.pressed);
  }

  report(): void {
    if (!this.listening) {
      this.listening = true;
      window.addEventListener("resize", () => this.report());
    }
    this.applyHover();
    const ui = this.context.ui;
    if (!ui.chromeActive || platformOf(ui) !== "windows") return;
    const button = this.maximizeButton();
    const box = button?.getBoundingClientRect();
    const rect =
      box && box.width > 0 && box.height > 0
        ? { x: round2(box.x), y: round2(box.y), width: round2(box.width), height: round2(box.height) }
        : null;
    const text = JSON.stringify(rect);
    if (text === this.lastSent) return;
    this.lastSent = text;
    this.send({ type: "captionRect", button: "maximize", rect });
  }

  observe(element: HTMLElement): void {
    this.observer ??= new ResizeObserver(() => this.report());
    this.observer.observe(element);
  }

  captionHover(message: HostMessage): void {
    const button = message["button"];
    if (button !== undefined && button !== "maximize") return;
    this.hover = message["hover"] === true;
    this.pressed = message["pressed"] === true;
    this.applyHover();
  }
}
