/*
 * Turns the JSON value of one settings parameter into a typed C++ value, or into an English error
 * sentence. The functions share no mutable state and can be called in any order. The parsers test
 * the JSON type before they read a value and return at the first fault, so a caller never gets a
 * half-read list or record. Colours and flash seconds are tested against the same arrays that are
 * joined into their error texts; the zoom, width and newSheet sentences are written out by hand
 * and must be changed together with their limits.
 */
#include "core/settings/settings_checks.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>

#include "core/base/json_read.h"
#include "core/base/unicode.h"
#include "core/settings/colors.h"
#include "core/settings/settings.h"

namespace tv {

namespace {

// The range test leaves this much room for values a slider or a division brings near the ends.
constexpr double zoom_slack = 0.000000001;
// Counted in bytes over the whole text, separator and suffix included.
constexpr std::size_t max_version_length = 64;

// Plain comparisons work for every char value; std::isdigit is undefined for a negative one, which
// a non-ASCII byte can be.
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_ascii_alnum(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::expected<double, std::string> parse_zoom_param(const Json& value) {
  // The type test must come first, because get<double>() throws on a value that is not a number.
  // NaN has to be stopped here: both comparisons of the range test below would be false for it,
  // and it would pass.
  if (!value.is_number() || !std::isfinite(value.get<double>())) {
    return std::unexpected(std::string("Parameter zoom must be a number from 0.5 to 2.0."));
  }
  const double zoom = value.get<double>();
  if (zoom < 0.5 - zoom_slack || zoom > 2.0 + zoom_slack) {
    return std::unexpected(std::string("Parameter zoom must be from 0.5 to 2.0 (50 % to 200 %)."));
  }
  // Not clamped, so a caller can receive 2.0000000005.
  return zoom;
}

std::expected<std::optional<double>, std::string> parse_content_width_param(const Json& value) {
  // Null is a success that holds an empty optional, which is different from the error at the end.
  if (value.is_null()) return std::optional<double>();
  if (value.is_number()) {
    const double width = value.get<double>();
    // There is no upper limit; 399.9 falls through to the same error as a string does.
    if (std::isfinite(width) && width >= 400.0) return width;
  }
  return std::unexpected(
      std::string("Parameter contentWidth must be a number of pixels (400 or more), or null for full width."));
}

std::expected<std::int64_t, std::string> parse_flash_seconds_param(const Json& value) {
  // The condition asks whether a value is present, not whether it is nonzero, so 0 is accepted.
  if (const auto seconds = flash_seconds_value(value)) return *seconds;
  return std::unexpected(
      fmt::format("Parameter flashSeconds must be one of {} (seconds of the highlight on agent changes, and 0 is off).",
                  fmt::join(flash_second_values, ", ")));
}

std::expected<std::optional<bool>, std::string> optional_bool_param(const Json& params, std::string_view key) {
  const Json* found = find_member(params, key);
  // Only a missing key means no change; a key that is present with null goes on to the error
  // below.
  if (found == nullptr) return std::optional<bool>();
  if (!found->is_boolean()) return std::unexpected(fmt::format("Parameter {} must be true or false.", key));
  return found->get<bool>();
}

std::expected<std::vector<ColorChange>, std::string> parse_colors_param(const Json& value) {
  if (!value.is_object()) {
    return std::unexpected(std::string(R"(Parameter colors must be an object, for example {"links":"blue"}.)"));
  }
  std::vector<ColorChange> changes;
  for (const auto& [element, color] : value.items()) {
    // The element is tested before its colour, so an unknown element with a bad colour is reported
    // as an unknown element.
    if (std::find(color_elements.begin(), color_elements.end(), element) == color_elements.end()) {
      return std::unexpected(
          fmt::format("Unknown color element \"{}\". Use {}.", element, fmt::join(color_elements, ", ")));
    }
    if (color.is_null()) {
      // Null is kept as an entry without a name, so the caller can tell a return to the theme
      // colour from an element that was not mentioned.
      changes.emplace_back(element, std::nullopt);
      continue;
    }
    // The order of the two tests matters: get_ref throws on a value that is not a string. The
    // match is case-sensitive, so "Blue" is refused.
    if (!color.is_string() ||
        std::find(color_names.begin(), color_names.end(), color.get_ref<const std::string&>()) == color_names.end()) {
      return std::unexpected(fmt::format("Color of {} must be one of {}, or null for the theme color.", element,
                                         fmt::join(color_names, ", ")));
    }
    changes.emplace_back(element, color.get<std::string>());
  }
  return changes;
}

std::expected<std::vector<std::string>, std::string> string_list_param(const Json& value, std::string_view name) {
  if (!value.is_array()) return std::unexpected(fmt::format("{} must be an array of strings.", name));
  std::vector<std::string> out;
  for (const auto& element : value) {
    // A value that is not a string becomes empty text, and so shares the error for blank strings.
    const std::string_view text = element.is_string() ? trim(element.get_ref<const std::string&>()) : "";
    if (text.empty()) return std::unexpected(fmt::format("{} must hold non-empty strings.", name));
    out.emplace_back(text);
  }
  return out;
}

// Each field is checked alone and stays none when absent: {} gives an empty change, and
// "fixedFolder" passes without a folder.
std::expected<NewSheetChange, std::string> parse_new_sheet_param(const Json& value) {
  if (!value.is_object()) {
    return std::unexpected(std::string("Parameter newSheet must be an object with location and folder."));
  }
  NewSheetChange change;
  if (const Json* location = find_member(value, "location")) {
    if (!location->is_string() || std::find(new_sheet_locations.begin(), new_sheet_locations.end(),
                                            location->get_ref<const std::string&>()) == new_sheet_locations.end()) {
      return std::unexpected(std::string("newSheet.location must be one of currentFolder, fixedFolder, ask."));
    }
    change.location = location->get<std::string>();
  }
  if (const Json* folder = find_member(value, "folder")) {
    // Only the leading slash is tested, which also refuses the empty string; whether the folder
    // exists is not looked at.
    if (!folder->is_string() || !folder->get_ref<const std::string&>().starts_with('/')) {
      return std::unexpected(std::string("newSheet.folder must be an absolute folder path."));
    }
    change.folder = folder->get<std::string>();
  }
  return change;
}

std::string no_spell_checker_error(std::span<const std::string> refused, std::span<const std::string> supported) {
  return fmt::format("This system has no spell checker for {}. Supported here: {}.", fmt::join(refused, ", "),
                     fmt::join(supported, ", "));
}

bool checks_for_updates(std::optional<std::string_view> update_mode) {
  // An empty optional never equals a word, so a mode not chosen yet gives false without a test of
  // its own.
  return update_mode == "notify" || update_mode == "automatic";
}

bool is_version_string(std::string_view text) {
  if (text.size() > max_version_length) return false;
  // The first separator splits the text; later ones belong to the suffix, so "1.0.0-rc-1" has the
  // suffix "rc-1".
  const auto separator = text.find_first_of("-+");
  const std::string_view core = text.substr(0, separator);
  std::size_t parts = 0;
  std::size_t start = 0;
  // For "10.20.30" the parts start at 0, 3 and 6, and the third finds no further dot and ends the
  // loop.
  for (;;) {
    const auto dot = core.find('.', start);
    const std::string_view part =
        core.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // all_of is true for an empty range, so the empty part in "1..0" needs its own test.
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_ascii_digit)) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts != 3) return false;
  // Must return before the suffix is cut: npos + 1 wraps to 0 and would take the whole text as the
  // suffix.
  if (separator == std::string_view::npos) return true;
  const std::string_view suffix = text.substr(separator + 1);
  return !suffix.empty() &&
         std::all_of(suffix.begin(), suffix.end(), [](char c) { return is_ascii_alnum(c) || c == '.' || c == '-'; });
}

}  // namespace tv
