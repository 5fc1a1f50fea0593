/*
 * Holds the rules for the settings that agents ask to change, one row each, and finds rows by key
 * in this table and in the permission table. The rows hold views and spans, not copies, so the
 * words, fields and messages they point at are constants that live as long as the program. A row's
 * `permission` is itself a key of the permission table, which is how one lookup leads to the
 * other. The settings table is initialized at compile time, so code that runs before main can read
 * it too.
 */
#include "core/agents/agent_tables.h"

#include <algorithm>

namespace tv {

namespace {

// Each list becomes the `allowed_words` of one Word row. The array size is explicit: a word added
// without raising it does not compile, while a size raised too far leaves an empty word among the
// allowed ones.
constexpr std::array<std::string_view, 3> theme_modes{"system", "light", "dark"};
constexpr std::array<std::string_view, 4> theme_names{"blatt", "papier", "moos", "tinte"};
constexpr std::array<std::string_view, 3> languages{"system", "en", "de"};
// Listed even though agents may never set updateMode: its row is of kind Word, and the table test
// wants words in each Word row.
constexpr std::array<std::string_view, 3> update_modes{"manual", "notify", "automatic"};

constexpr std::array<AgentSettingField, 3> spellcheck_fields{{
    {"enabled", "Spell check is on."},
    {"languages",
     "The languages to check, as BCP-47 tags such as \"en-US\" or \"de-DE\". Use any number. Each language must "
     "be installed in the system. An unknown tag is an error that lists the installed ones. This list replaces the "
     "old list."},
    {"words", "The personal word list. These words are never marked. This list replaces the old list."},
}};
constexpr std::array<AgentSettingField, 2> new_sheet_fields{{
    {"location",
     "currentFolder: the folder of the current tab. fixedFolder: the folder in folder. ask: the user picks a file."},
    {"folder", "The fixed folder. A relative path starts at the working folder of this server."},
}};

// Goes with `WhenZero`, which bars only the value 0, so it speaks of turning the highlight off and
// not of changing its length.
constexpr std::string_view flash_seconds_message =
    "Only the user can turn off the highlight of agent changes. Ask the user to open Tessaravine Settings, "
    "Appearance, Advanced.";
// Goes with `Always`, so it speaks of the change itself and not of a particular value.
constexpr std::string_view update_mode_message =
    "Only the user can change how Tessaravine updates. Ask the user to open Tessaravine Settings, Updates.";

using R = AgentSettingRestriction;
using K = AgentSettingKind;
// Empty spans for rows without a word list or sub-fields, so a loop over either simply runs zero
// times.
constexpr std::span<const std::string_view> no_words;
constexpr std::span<const AgentSettingField> no_fields;

}  // namespace

// clang-format off
constinit const std::array<AgentSettingSpec, 18> agent_setting_table{{
    {R::None, "", K::Word, theme_modes, "mode", "theme", no_fields,
     "system follows the system."},
    {R::None, "", K::Word, theme_names, "name", "theme", no_fields,
     "The theme. The default is blatt."},
    {R::None, "", K::Colors, no_words, "colors", "set", no_fields,
     "A color for some elements. Each value is a color name, or null to use the theme color. Elements that you do "
     "not give keep their color."},
    {R::None, "", K::Zoom, no_words, "zoom", "zoom", no_fields,
     "Zoom of the document content (the text, tables, and images), 0.5 to 2.0 (50 % to 200 %). The tabs, menus, "
     "and Settings keep their size. Tessaravine rounds it to a 10 % step."},
    {R::None, "", K::Spellcheck, no_words, "spellcheck", "set", spellcheck_fields,
     "Spell check with the spell checker of the system. Give only the fields to change. A word is marked only "
     "when no chosen language knows it."},
    {R::None, "", K::ContentWidth, no_words, "contentWidth", "width", no_fields,
     "Width of the text column in pixels (400 or more), or null for full width."},
    {R::None, "", K::Keymap, no_words, "keymap", "keymap", no_fields,
     "New key chords for some actions. A chord is lowercase: modifiers in the order ctrl, cmd (macOS), alt, "
     "shift, then the key, joined with +. Examples: \"ctrl+w\", \"ctrl+shift+t\", \"ctrl+alt+minus\", \"f5\". A "
     "chord needs ctrl or alt (or cmd on macOS), except f1 to f12. Use null to remove the key of an action, or "
     "\"default\" to restore its default key. Two actions cannot share a chord. ctrl+1 to ctrl+9 (cmd+1 to cmd+9 "
     "on macOS) are fixed."},
    {R::None, "", K::NewSheet, no_words, "newSheet", "set", new_sheet_fields,
     "Where a new sheet goes."},
    {R::None, "", K::Boolean, no_words, "showLogo", "set", no_fields,
     "Show the Tessaravine leaf at the left of the title bar."},
    {R::WhenZero, flash_seconds_message, K::FlashSeconds, no_words, "flashSeconds", "set", no_fields,
     "How long changed text stays highlighted after an agent or another program writes it, in seconds. 0 turns "
     "the highlight off."},
    {R::None, "", K::Boolean, no_words, "formatToolbar", "set", no_fields,
     "Show the format toolbar near a text selection in markdown views. The default is true."},
    {R::None, "", K::Boolean, no_words, "lineNumbers", "set", no_fields,
     "Show line numbers at the left of the text. The default is false."},
    {R::None, "", K::Boolean, no_words, "wordCount", "set", no_fields,
     "Show the word count bar at the bottom of each tab. The default is false."},
    {R::None, "", K::Boolean, no_words, "renderHtml", "set", no_fields,
     "Show HTML in markdown files rendered (true) or as source text (false). The user can change it for one tab. "
     "The default is true."},
    {R::None, "", K::Boolean, no_words, "whatsNew", "set", no_fields,
     "Show a small card with the highlights of a new version once after an update. A change to the privacy "
     "notice also shows when this is false. The default is true."},
    {R::None, "", K::Word, languages, "language", "set", no_fields, std::nullopt},
    {R::None, "", K::Boolean, no_words, "systemTitleBar", "set", no_fields, std::nullopt},
    {R::Always, update_mode_message, K::Word, update_modes, "updateMode", "set", no_fields, std::nullopt},
}};
// clang-format on

const AgentPermission* find_agent_permission(std::string_view key) {
  // A linear search over 24 rows that compares whole keys, case included. The result points into
  // the table and stays valid for the whole run, so callers can keep it or compare addresses. The
  // pointer declaration relies on `std::array` iterators being plain pointers, as in libstdc++.
  const auto* found = std::ranges::find(agent_permission_table, key, &AgentPermission::key);
  return found == agent_permission_table.end() ? nullptr : found;
}

const AgentSettingSpec* find_agent_setting(std::string_view key) {
  // The same search over the 18 setting rows. "agentPermissions" has no row, so looking it up
  // gives null.
  const auto* found = std::ranges::find(agent_setting_table, key, &AgentSettingSpec::key);
  return found == agent_setting_table.end() ? nullptr : found;
}

}  // namespace tv
