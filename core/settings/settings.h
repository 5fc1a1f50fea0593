#pragma once
// The settings record: everything the application keeps from one run to the next (preferences
// and the last run's workspace), its reading from `settings.json` and its written form.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/strict_json.h"
#include "core/settings/colors.h"

namespace tv {

struct SpellcheckSettings {
  bool enabled = true;
  // BCP-47 tags such as "en-US"; none: picked from the system's preferred languages.
  std::optional<std::vector<std::string>> languages;
  // The personal word list: never marked.
  std::vector<std::string> words;
  friend bool operator==(const SpellcheckSettings&, const SpellcheckSettings&) = default;
};

struct NewSheetSettings {
  std::string location = "ask";  // "currentFolder", "fixedFolder" or "ask"
  std::optional<std::string> folder;
  friend bool operator==(const NewSheetSettings&, const NewSheetSettings&) = default;
};

struct WindowPlacement {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  bool maximized = false;
  std::optional<bool> dark;  // whether the window last showed the dark appearance
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// One field per key of the file, in the file's order; then every other top-level key.
struct AppSettings {
  std::string theme = "system";      // "system", "light", "dark"
  std::string theme_name = "blatt";  // "blatt", "papier", "moos", "tinte"
  ColorChoices colors;
  double zoom = 1.0;
  SpellcheckSettings spellcheck;
  std::optional<bool> show_logo;   // none: the page applies its own default
  std::int64_t flash_seconds = 5;  // 0, 1, 2, 3 or 5; 0 is no highlight
  bool format_toolbar = true;
  bool line_numbers = false;
  bool word_count = false;
  bool render_html = true;
  bool whats_new = true;
  std::string language = "system";  // "system", "en", "de"
  bool system_title_bar = false;
  std::optional<std::string> update_mode;  // "manual", "notify", "automatic"; none: not chosen yet
  std::optional<Palette> palette;          // as the page last reported it
  std::optional<Json> keymap;              // object: action id to chord text or null
  NewSheetSettings new_sheet;
  std::optional<double> content_width = 750.0;  // none: full width
  std::optional<WindowPlacement> window;
  std::vector<std::string> tabs;  // document keys of the open tabs, in tab order
  std::optional<std::string> active_tab;
  std::optional<std::vector<Json>> windows;  // window records with a stored pane `layout`
  std::optional<Json> view_states;           // object: document key to view state
  std::optional<Json> closed_tables;         // object: file path to remembered table state
  std::optional<Json> view_modes;            // object: file path to view mode
  std::optional<Json> agent_permissions;     // object: permission key to boolean
  // Top-level keys the program does not know, in the order first read; written back after the rest.
  Json other_keys = Json::object();
  // How numbers under `other_keys` were written in the file, where that is not how the JSON
  // writer gives them ("1.10", "1e2", an integer beyond 64 bits), by JSON pointer ("/key/0"):
  // the file is written back with them as they stood.
  NumberTexts other_number_texts;

  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// The 27 keys of the file, in the written order.
inline constexpr std::array<std::string_view, 27> settings_keys{
    "theme",         "themeName",   "colors",     "zoom",         "spellcheck",   "showLogo",        "flashSeconds",
    "formatToolbar", "lineNumbers", "wordCount",  "renderHtml",   "whatsNew",     "language",        "systemTitleBar",
    "updateMode",    "palette",     "keymap",     "newSheet",     "contentWidth", "window",          "tabs",
    "activeTab",     "windows",     "viewStates", "closedTables", "viewModes",    "agentPermissions"};

// The words and numbers the rest of the program understands for some keys, in their orders.
inline constexpr std::array<std::string_view, 3> theme_modes{"system", "light", "dark"};
inline constexpr std::array<std::string_view, 4> theme_names{"blatt", "papier", "moos", "tinte"};
inline constexpr std::array<std::int64_t, 5> flash_second_values{0, 1, 2, 3, 5};
inline constexpr std::int64_t default_flash_seconds = 5;
inline constexpr std::array<std::string_view, 3> language_words{"system", "en", "de"};
inline constexpr std::array<std::string_view, 3> update_modes{"manual", "notify", "automatic"};
inline constexpr std::array<std::string_view, 3> new_sheet_locations{"currentFolder", "fixedFolder", "ask"};

// The number of seconds when the value is a JSON number with a whole value among the flash
// seconds (2.0 counts as 2); else none.
[[nodiscard]] std::optional<std::int64_t> flash_seconds_value(const Json& value);

// Reads the text of `settings.json`: exactly one JSON object; a known key (or a field of a nested
// record) given twice fails, as does a value of a type its key does not take. The error names
// the problem with its line and column. Nothing is logged.
[[nodiscard]] std::expected<AppSettings, std::string> parse_settings(std::string_view text);

// The same rules over a value already parsed (which can no longer hold a repeated key).
[[nodiscard]] std::expected<AppSettings, std::string> settings_from_json_value(const Json& value);

// Keeps, of the number texts that a read of the file found, those under the unknown keys of
// `settings` (`other_number_texts`).
void keep_number_texts(AppSettings& settings, const NumberTexts& texts);

// What reading "{}" gives: every key at its default.
[[nodiscard]] AppSettings default_settings();

// The text of `settings.json`: pretty printed with two spaces, the 27 keys in order, then the
// unknown keys; no newline at the end.
[[nodiscard]] std::string write_settings_json(const AppSettings& settings);

}  // namespace tv
