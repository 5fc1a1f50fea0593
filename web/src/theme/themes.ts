// The themes and accent colours the page offers, with the variables each sets. The colours
// themselves live in themes.css; these lists name them for the palette, the settings and the
// colour choices.

export const THEME_NAMES = ["blatt", "papier", "moos", "tinte"] as const;
export type ThemeName = (typeof THEME_NAMES)[number];
export const DEFAULT_THEME: ThemeName = "blatt";
export type ThemeMode = "light" | "dark";

/** The chrome colours the palette reports, by their name there and their variable. */
export const CHROME_COLOURS = [
  ["surface", "--bg"],
  ["strip", "--strip"],
  ["stripHover", "--strip-hover"],
  ["text", "--text"],
  ["textMuted", "--text-muted"],
  ["border", "--border"],
  ["accent", "--accent"],
] as const;

export const ACCENT_NAMES = ["violet", "blue", "teal", "green", "amber", "orange", "red", "pink", "gray"] as const;
export type AccentName = (typeof ACCENT_NAMES)[number];

/** The elements a colour can be chosen for: the variables each sets, and whether it is a background. */
export const COLOUR_ELEMENTS: Readonly<Record<string, { readonly variables: readonly string[]; readonly background: boolean }>> = {
  links: { variables: ["--link"], background: false },
  headings: { variables: ["--heading", "--heading-minor"], background: false },
  bold: { variables: ["--bold"], background: false },
  italic: { variables: ["--italic"], background: false },
  highlight: { variables: ["--highlight-bg"], background: true },
  code: { variables: ["--inline-code"], background: false },
  flash: { variables: ["--flash"], background: true },
};

export function isThemeName(name: unknown): name is ThemeName {
  return (THEME_NAMES as readonly unknown[]).includes(name);
}

export function isAccentName(name: unknown): name is AccentName {
  return (ACCENT_NAMES as readonly unknown[]).includes(name);
}
