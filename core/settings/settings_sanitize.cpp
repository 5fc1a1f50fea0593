/*
 * Corrects an AppSettings record in place, member by member, putting a default or an empty
 * optional where a value breaks its rule. sanitize_settings drives it: words go through an exact
 * membership test against fixed tables, numbers through the setters, and view states and closed
 * tables through helpers that build new JSON objects. Those two helpers compare paths by path_key
 * and keep the first entry met for a file, so the order in which entries are visited decides which
 * one survives. No state outlives a call.
 */
#include "core/settings/settings_sanitize.h"
#include "core/base/ascii.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/agents/agent_permissions.h"
#include "core/base/fatal.h"
#include "core/base/json_read.h"
#include "core/base/paths.h"
#include "core/base/unicode.h"
#include "core/settings/closed_tables.h"
#include "core/settings/keymap.h"
#include "core/settings/view_modes.h"

namespace tv {

namespace {

constexpr double min_zoom = 0.5;
constexpr double max_zoom = 2.0;
constexpr double min_content_width = 400.0;

template <class T, std::size_t N>
bool is_one_of(const std::array<T, N>& values, const auto& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// A tie is halved, rounded and doubled, which lands on the even neighbour: 754.5 gives 377.25,
// then 377, then 754; 755.5 gives 377.75, then 378, then 756.
double round_half_to_even(double value) {
  if (std::fabs(value - std::trunc(value)) == 0.5) return 2.0 * std::round(value / 2.0);
  return std::round(value);
}


// Trimmed, without empty texts, and without texts whose `fold` an earlier kept text shares.
template <class Fold>
std::vector<std::string> cleaned_list(const std::vector<std::string>& items, Fold fold) {
  std::vector<std::string> kept;
  std::set<std::string> seen;
  for (const auto& item : items) {
    const std::string_view trimmed = trim(item);
    if (trimmed.empty()) continue;
    // The set holds folded texts while the result gets the trimmed original, so " en-US" followed
    // by "EN-us" leaves "en-US" when the fold is lowercase.
    if (!seen.insert(fold(trimmed)).second) continue;
    kept.emplace_back(trimmed);
  }
  return kept;
}

void sanitize_colors(ColorChoices& colors) {
  for (const auto element : color_elements) {
    const auto* color = color_choice_slot(colors, element);
    // The elements come from color_elements, so a missing slot means the tables disagree with each
    // other, not that the settings are bad.
    if (color == nullptr) fatal_error("a known key");
    if (*color && !is_one_of(color_names, std::string_view(**color))) {
      if (!set_color_choice(colors, element, std::nullopt)) fatal_error("a known key");
    }
  }
}

Json sanitized_view_states(const Json& view_states) {
  Json kept = Json::object();
  std::set<std::string> seen;
  for (const auto& [key, value] : view_states.items()) {
    // Tested before the key is recorded, so an entry of the wrong shape cannot push out a later
    // usable spelling of the same path.
    if (!value.is_object()) continue;
    if (!seen.insert(path_key(key)).second) continue;
    // A subset of one object's distinct keys: none is looked for.
    append_member(kept, key, value);
  }
  return kept;
}

std::optional<Json> sanitized_closed_tables(const Json& closed_tables) {
  struct Entry {
    // Both pointers lead into closed_tables, which must stay unchanged while the entries are in
    // use.
    const std::string* key;
    const Json* value;
    std::uint64_t stamp;
  };
  std::vector<Entry> entries;
  for (auto it = closed_tables.begin(); it != closed_tables.end(); ++it) {
    entries.push_back({&it.key(), &it.value(), closed_stamp(it.value())});
  }
  // Newest first, so that of two spellings of one path the newer state stays.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.stamp > b.stamp; });

  Json kept = Json::object();
  std::set<std::string> seen;
  for (const auto& entry : entries) {
    if (!entry.value->is_object()) continue;
    const auto tables = entry.value->find("tables");
    // An entry without tables is skipped before its path is recorded; otherwise a newer empty one
    // would hide an older one that still has content.
    if (tables == entry.value->end() || !tables->is_object() || tables->empty()) continue;
    if (!seen.insert(path_key(*entry.key)).second) continue;
    // Only these two members are carried over, and the stamp is written even if the source entry
    // had none.
    Json rebuilt = Json::object();
    rebuilt["tables"] = *tables;
    rebuilt["closed"] = entry.stamp;
    append_member(kept, *entry.key, std::move(rebuilt));
  }
  // Pruning comes last, so unusable entries and second spellings do not count towards its limit.
  prune_closed_tables(kept);
  if (kept.empty()) return std::nullopt;
  return kept;
}

}  // namespace

void set_zoom(AppSettings& settings, double zoom) {
  // Must precede the clamp, which would turn infinity into 2.0 and let NaN through.
  if (!std::isfinite(zoom)) {
    settings.zoom = 1.0;
    return;
  }
  // std::round rounds halves away from zero.
  settings.zoom = std::round(std::clamp(zoom, min_zoom, max_zoom) * 10.0) / 10.0;
}

void store_content_width(AppSettings& settings, std::optional<double> width) {
  // NaN has to be caught here: std::max returns its first argument when the comparison is false,
  // so NaN would be stored.
  if (!width || std::isnan(*width)) {
    settings.content_width.reset();
    return;
  }
  settings.content_width = round_half_to_even(std::max(*width, min_content_width));
}

Json string_pairs_to_json(const std::vector<std::pair<std::string, std::string>>& pairs) {
  Json out = Json::object();
  for (const auto& [key, text] : pairs) out[key] = text;
  return out;
}

void sanitize_settings(AppSettings& s) {
  if (s.content_width) store_content_width(s, s.content_width);
  if (!is_one_of(theme_modes, std::string_view(s.theme))) s.theme = "system";
  if (!is_one_of(theme_names, std::string_view(s.theme_name))) s.theme_name = "blatt";
  sanitize_colors(s.colors);
  set_zoom(s, s.zoom);
  if (!is_one_of(flash_second_values, s.flash_seconds)) s.flash_seconds = default_flash_seconds;
  if (s.palette) s.palette = sanitize_palette(*s.palette);
  // Runs even without a stored keymap, so the member is filled afterwards in either case.
  s.keymap = keymap_entries_to_json(keymap_from_settings(s.keymap, this_chord_platform).entries);
  if (s.update_mode && !is_one_of(update_modes, std::string_view(*s.update_mode))) s.update_mode.reset();
  if (s.view_states) s.view_states = sanitized_view_states(*s.view_states);
  if (s.closed_tables) s.closed_tables = sanitized_closed_tables(*s.closed_tables);
  if (s.view_modes) {
    const ViewModeStore store = view_modes_from_settings(s.view_modes);
    // A store with nothing left becomes none, whereas view states stay present as an empty object.
    s.view_modes = store.empty() ? std::nullopt : std::optional<Json>(string_pairs_to_json(store.pairs()));
  }
  if (!is_one_of(new_sheet_locations, std::string_view(s.new_sheet.location))) s.new_sheet.location = "ask";
  // An empty folder goes too, since it has no leading slash.
  if (s.new_sheet.folder && !s.new_sheet.folder->starts_with('/')) s.new_sheet.folder.reset();
  // None and an empty list are different states: none is left alone, and a list emptied by
  // cleaning stays a list.
  if (s.spellcheck.languages) {
    s.spellcheck.languages = cleaned_list(*s.spellcheck.languages, ascii_lowercase);
  }
  s.spellcheck.words = cleaned_list(s.spellcheck.words, [](std::string_view word) { return std::string(word); });
  s.agent_permissions = effective_agent_permissions(s.agent_permissions);
}

}  // namespace tv
