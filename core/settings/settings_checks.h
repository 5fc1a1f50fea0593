#pragma once
// The checks of settings changes that come from the settings dialog and from agents: each takes
// the JSON value of one parameter and gives the value in the program's own form, or an English
// sentence that names the parameter and says what is allowed. They apply nothing.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/strict_json.h"

namespace tv {

// A number from 0.5 to 2.0 (with 0.000000001 to spare on either side), unchanged.
[[nodiscard]] std::expected<double, std::string> parse_zoom_param(const Json& value);

// Null (none: full width) or a finite number of at least 400, unchanged.
[[nodiscard]] std::expected<std::optional<double>, std::string> parse_content_width_param(const Json& value);

// A whole number among the flash seconds (2.0 counts as 2).
[[nodiscard]] std::expected<std::int64_t, std::string> parse_flash_seconds_param(const Json& value);

// The boolean under `key` in the change object; none when the key is absent.
[[nodiscard]] std::expected<std::optional<bool>, std::string> optional_bool_param(const Json& params,
                                                                                  std::string_view key);

// (colour element, colour name or none) in the object's order.
using ColorChange = std::pair<std::string, std::optional<std::string>>;
[[nodiscard]] std::expected<std::vector<ColorChange>, std::string> parse_colors_param(const Json& value);

// An array of strings that are not blank, each trimmed; `name` names the parameter in the error.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> string_list_param(const Json& value,
                                                                                     std::string_view name);

struct NewSheetChange {
  std::optional<std::string> location;
  std::optional<std::string> folder;
  friend bool operator==(const NewSheetChange&, const NewSheetChange&) = default;
};
[[nodiscard]] std::expected<NewSheetChange, std::string> parse_new_sheet_param(const Json& value);

// "This system has no spell checker for {refused}. Supported here: {supported}."
[[nodiscard]] std::string no_spell_checker_error(std::span<const std::string> refused,
                                                 std::span<const std::string> supported);

// Whether the update mode checks for updates by itself: "notify" and "automatic".
[[nodiscard]] bool checks_for_updates(std::optional<std::string_view> update_mode);

// Three dot-separated runs of ASCII digits, optionally followed by "-" or "+" and a suffix of
// ASCII letters, digits, "." and "-"; at most 64 bytes.
[[nodiscard]] bool is_version_string(std::string_view text);

}  // namespace tv
