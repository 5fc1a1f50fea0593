// The page's look on its root element: the theme and its mode, the accent colours chosen for
// text elements, the flash length, and the palette of every theme as the stylesheet draws it,
// which the host uses for the window's own colours.
import type { PageMessage } from "../bridge/host_bridge";
import type { Timers } from "../bridge/shell_client";
import { uiText } from "../i18n/ui_text";
import { opaqueHex } from "./colour";
import { FlashMarks } from "./flash";
import {
  ACCENT_NAMES,
  CHROME_COLOURS,
  COLOUR_ELEMENTS,
  DEFAULT_THEME,
  THEME_NAMES,
  isAccentName,
  isThemeName,
  type ThemeMode,
  type ThemeName,
} from "./themes";
import "./themes.css";

export class PageAppearance {
  readonly flashes: FlashMarks;
  private name: ThemeName = DEFAULT_THEME;

  constructor(
    private readonly root: HTMLElement,
    timers: Timers,
    /** The page's zoom, when the page has one. */
    private readonly zoom: { set(value: unknown): boolean } | null = null,
  ) {
    this.flashes = new FlashMarks(timers, root);
  }

  /** At start: the system's dark preference, unless a mode is set already. */
  applySystemScheme(dark: boolean): void {
    const set = this.root.dataset["theme"];
    if (set === "light" || set === "dark") return;
    this.applyTheme(dark ? "dark" : "light", null);
  }

  /** Sets mode and name (the current name for none, blatt for an unknown one); whether either changed. */
  applyTheme(mode: unknown, name: string | null): boolean {
    const theme: ThemeMode = mode === "dark" ? "dark" : "light";
    const next = name === null ? this.name : isThemeName(name) ? name : DEFAULT_THEME;
    const data = this.root.dataset;
    const changed = data["theme"] !== theme || data["themeName"] !== next;
    data["theme"] = theme;
    data["themeName"] = next;
    this.name = next;
    return changed;
  }

  get themeName(): ThemeName {
    return this.name;
  }

  /** An accent for each element that names one; the theme's own colour for the rest. */
  applyColors(colors: Readonly<Record<string, unknown>> | null): void {
    const style = this.root.style;
    for (const [element, { variables, background }] of Object.entries(COLOUR_ELEMENTS)) {
      const choice = colors === null ? null : Object.hasOwn(colors, element) ? colors[element] : null;
      for (const variable of variables) {
        if (isAccentName(choice)) style.setProperty(variable, `var(--c-${choice}${background ? "-hl" : ""})`);
        else style.removeProperty(variable);
      }
    }
  }

  applyFlashSeconds(seconds: number): void {
    this.flashes.setLength(seconds);
  }

  /** The zoom from the host; whether it changed. */
  applyZoom(zoom?: number): boolean {
    return this.zoom?.set(zoom) ?? false;
  }

  /** The `palette` message, read from the stylesheet through a hidden probe. */
  palette(): PageMessage {
    const probe = document.createElement("div");
    probe.className = "tv-probe";
    probe.setAttribute("aria-hidden", "true");
    this.root.append(probe);
    try {
      const read = (theme: ThemeName, mode: ThemeMode, variable: string) => {
        probe.dataset["themeName"] = theme;
        probe.dataset["theme"] = mode;
        probe.style.color = `var(${variable})`;
        return getComputedStyle(probe).color;
      };
      const colours = (theme: ThemeName, mode: ThemeMode) => {
        const surface = read(theme, mode, "--bg");
        return Object.fromEntries(
          CHROME_COLOURS.map(([key, variable]) => [key, key === "surface" ? opaqueHex(surface) : opaqueHex(read(theme, mode, variable), surface)]),
        );
      };
      const accent = (name: string, mode: ThemeMode) =>
        opaqueHex(read(DEFAULT_THEME, mode, `--c-${name}`), read(DEFAULT_THEME, mode, "--bg"));
      return {
        type: "palette",
        themes: THEME_NAMES.map((name) => ({
          name,
          label: uiText(`editor.palette.${name}`),
          light: colours(name, "light"),
          dark: colours(name, "dark"),
        })),
        colors: ACCENT_NAMES.map((name) => ({
          name,
          label: uiText(`editor.palette.${name}`),
          light: accent(name, "light"),
          dark: accent(name, "dark"),
        })),
      };
    } finally {
      probe.remove();
    }
  }
}
