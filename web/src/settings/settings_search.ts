// What the settings search matches: texts folded so that case, accents and the German ß and
// umlauts do not stand in the way ("strasse" finds "Straße", "grun" and "gruen" find "grün"),
// and the hidden keywords of rows, groups and sections in the interface language and English.
import { textIn, uiLanguage, uiText } from "../i18n/ui_text";

/** Row, group and section ids → the translation key of their hidden keywords. */
export const SEARCH_KEYWORDS: Readonly<Record<string, string>> = {
  mode: "settings.search.dark_night_light_day_system",
  theme: "settings.search.look_style_colors_paper_font",
  leaf: "settings.search.logo_leaf_icon_title_bar",
  colors: "settings.search.links_headings_bold_italic_highlight",
  flash: "settings.search.agent_changes_highlight_flash_duration",
  zoom: "settings.search.font_size_bigger_text_smaller",
  width: "settings.search.column_line_length_text_width",
  full: "settings.search.full_width_column_wide",
  formatbar: "settings.search.formatting_bold_italic_link_toolbar",
  linenumbers: "settings.search.line_numbers_gutter_rows",
  wordcount: "settings.search.word_count_character_count_statistics",
  renderhtml: "settings.search.html_render_format_tags",
  whatsnew: "settings.search.whats_new_release_notes_changelog",
  "whatsnew-open": "settings.search.whats_new_release_notes_changelog",
  spell: "settings.search.spelling_spell_check_dictionary_typos",
  languages: "settings.search.language_dictionary_english_german",
  language: "settings.search.language_ui_language_translation_english",
  words: "settings.search.dictionary_personal_words_ignore_add",
  sheet: "settings.search.new_file_new_tab_untitled",
  "update-mode": "settings.search.update_automatic_notify_manual_online",
  updates: "settings.search.update_check_for_updates_download",
  version: "settings.search.version_release_build",
  license: "settings.search.license_open_source_terms",
  website: "settings.search.website_homepage_tessaravine_app",
  "thank-you-note": "settings.search.thank_you_note",
  privacy: "settings.search.privacy_data_online_policy",
  notices: "settings.search.third_party_licenses_open_source",
  "perm:all": "settings.search.agent_permissions_allow_turn_all",
  "perm:arrange": "settings.search.panes_split_arrange",
  "perm:keymap": "settings.search.shortcuts_keyboard_keys_chords",
  "perm:theme": "settings.search.mode_dark_light_look",
  "perm:set": "settings.search.settings_change_settings",
  "section:agents": "settings.search.agent_ai_assistant_claude_codex",
  "section:permissions": "settings.search.agent_ai_allow_block_refuse",
  "section:keyboard": "settings.search.shortcuts_keyboard_keys_hotkeys_key",
  "section:updates": "settings.search.update_upgrade_version",
  "section:files": "settings.search.files_file_types_extensions_new",
  "section:spell": "settings.search.spelling_dictionary",
  "group:file-types": "settings.search.extensions_csv_tsv_log_json",
  "group:other-agents": "settings.search.mcp_agents_md_skill_copy",
};

/** The hidden keywords of an id: the interface language's text, then the English one when it differs. */
export function searchKeywords(id: string): string {
  const key = Object.hasOwn(SEARCH_KEYWORDS, id) ? SEARCH_KEYWORDS[id] : undefined;
  if (key === undefined) return "";
  const shown = uiText(key);
  const english = textIn("en", key);
  return uiLanguage() === "en" || english === shown ? shown : `${shown}, ${english}`;
}

/** A folded text, and for each of its UTF-16 units the range of the unfolded text it came from. */
export interface FoldedText {
  readonly text: string;
  readonly starts: readonly number[];
  readonly ends: readonly number[];
}

const UMLAUTS: Readonly<Record<string, string>> = { ä: "ae", ö: "oe", ü: "ue" };
const MARKS = /\p{M}/gu;

function foldChar(char: string, expandUmlauts: boolean): string {
  const lower = char.toLowerCase();
  if (lower === "ß" || char === "ẞ") return "ss";
  if (expandUmlauts && Object.hasOwn(UMLAUTS, lower)) return UMLAUTS[lower]!;
  return lower.normalize("NFD").replace(MARKS, "");
}

/** The text lower-cased, ß as ss, umlauts as two letters when asked, and other marks dropped. */
export function foldForSearch(text: string, expandUmlauts: boolean): FoldedText {
  let folded = "";
  const starts: number[] = [];
  const ends: number[] = [];
  let at = 0;
  for (const char of text) {
    const piece = foldChar(char, expandUmlauts);
    for (let i = 0; i < piece.length; i++) {
      starts.push(at);
      ends.push(at + char.length);
    }
    folded += piece;
    at += char.length;
  }
  return { text: folded, starts, ends };
}

function queryWords(query: string): string[] {
  return query.split(/\s+/).filter((word) => word !== "");
}

/** Where the first word of the query stands in the unfolded text, or null when a word is missing. */
export function searchMatch(text: string, query: string): { readonly start: number; readonly end: number } | null {
  const words = queryWords(query);
  if (words.length === 0) return null;
  for (const expand of [true, false]) {
    const folded = foldForSearch(text, expand);
    const found = words.map((word) => {
      const wanted = foldForSearch(word, expand).text;
      return { at: wanted === "" ? -1 : folded.text.indexOf(wanted), length: wanted.length };
    });
    if (found.some((hit) => hit.at < 0)) continue;
    const first = found[0]!;
    return { start: folded.starts[first.at]!, end: folded.ends[first.at + first.length - 1]! };
  }
  return null;
}

/** Whether every word of the query occurs in the text, folded alike. */
export function matchesSearch(text: string, query: string): boolean {
  return searchMatch(text, query) !== null;
}
