#pragma once
// The page's own background colour per appearance and theme, given to the native window so
// that a dark theme does not flash white before the page draws its first frame.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings/colors.h"

namespace tv {

// Keys are "light/" or "dark/" and a theme name ("dark/moos").
using ColourTable = std::map<std::string, Rgb, std::less<>>;

// The table as the program ships it, parsed on first use (safe from any thread) and kept.
[[nodiscard]] const ColourTable& window_background_colors();

// A JSON object of "#rrggbb" strings, read as a table: a member whose value is not "#" and six
// hexadecimal digits is skipped; text that is not such an object gives an empty table.
[[nodiscard]] ColourTable parse_colour_table(std::string_view json_text);

// The window colour for an appearance and a theme name, looked up exactly as given.
[[nodiscard]] std::optional<Rgb> window_background_color(std::string_view appearance, std::string_view theme_name);

}  // namespace tv
