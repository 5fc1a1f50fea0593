// The settings as the page reads them. For now only the members that the page's parts read so
// far, each with its safe value; the raw object stays beside them for the rest until the full
// settings model takes its place.
import { isRecord, own } from "../bridge/host_messages";
import { DEFAULT_EDITOR_CHORDS } from "../keys/keymap";

/** Default chords of the keyboard actions, as the settings dialog lists them (null: none). */
export const DEFAULT_ACTION_CHORDS: Readonly<Record<string, string | null>> = {
  newTab: "ctrl+n",
  openFiles: "ctrl+o",
  save: "ctrl+s",
  saveAs: "ctrl+shift+s",
  closeTab: "ctrl+w",
  reopenClosedTab: "ctrl+shift+t",
  nextTab: "ctrl+tab",
  previousTab: "ctrl+shift+tab",
  settings: "ctrl+comma",
  zoomIn: "ctrl+plus",
  zoomOut: "ctrl+minus",
  zoomReset: "ctrl+0",
  ...DEFAULT_EDITOR_CHORDS,
};

/** The text-flash lengths in seconds that the settings offer. */
export const FLASH_SECONDS = [0, 1, 2, 3, 5] as const;
const DEFAULT_FLASH_SECONDS = 5;

export type LanguageSetting = "system" | "en" | "de";

export interface Settings {
  /** The object as the host sent it (an empty one when it sent no object). */
  readonly raw: Readonly<Record<string, unknown>>;
  readonly keymap: Readonly<Record<string, string | null>>;
  readonly zoom: number;
  readonly showLogo: boolean | null;
  // Present only when the host's object has the key, so that an older host can be told apart.
  readonly language?: LanguageSetting;
  readonly lineNumbers?: boolean;
  readonly wordCount?: boolean;
  readonly renderHtml?: boolean;
  readonly formatToolbar?: boolean;
  readonly flashSeconds?: number;
  readonly systemTitleBar?: boolean;
}

/** Safe values for the settings the page reads, from any JSON value. */
export function normalizeSettings(value: unknown): Settings {
  const raw = isRecord(value) ? value : {};
  const has = (key: string) => Object.hasOwn(raw, key);
  const given = own(raw, "keymap");
  const chords = isRecord(given) ? given : {};
  const keymap = Object.fromEntries(
    Object.entries(DEFAULT_ACTION_CHORDS).map(([action, chord]) => {
      const set = own(chords, action);
      return [action, Object.hasOwn(chords, action) && (set === null || typeof set === "string") ? set : chord];
    }),
  );
  const zoom = own(raw, "zoom");
  const showLogo = own(raw, "showLogo");
  const language = own(raw, "language");
  const flash = own(raw, "flashSeconds");
  const systemTitleBar = own(raw, "systemTitleBar");
  return {
    raw,
    keymap,
    zoom: typeof zoom === "number" && Number.isFinite(zoom) ? zoom : 1,
    showLogo: typeof showLogo === "boolean" ? showLogo : null,
    ...(has("language") && { language: language === "en" || language === "de" ? language : "system" }),
    ...(has("lineNumbers") && { lineNumbers: own(raw, "lineNumbers") === true }),
    ...(has("wordCount") && { wordCount: own(raw, "wordCount") === true }),
    ...(has("renderHtml") && { renderHtml: own(raw, "renderHtml") !== false }),
    ...(has("formatToolbar") && { formatToolbar: own(raw, "formatToolbar") !== false }),
    ...(has("flashSeconds") && {
      flashSeconds: (FLASH_SECONDS as readonly unknown[]).includes(flash) ? (flash as number) : DEFAULT_FLASH_SECONDS,
    }),
    ...(typeof systemTitleBar === "boolean" && { systemTitleBar }),
  };
}
