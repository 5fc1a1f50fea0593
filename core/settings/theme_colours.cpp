/*
 * Turns JSON text into a map from "appearance/theme" to a colour and answers lookups in it. The
 * built-in text is parsed once, on first use, and later lookups search that same map.
 */
#include "core/settings/theme_colours.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace tv {
namespace {

// The background of the page's stylesheet for each theme; kept in step with it.
constexpr std::string_view colour_table_json =
    R"({"light/blatt":"#ffffff","light/papier":"#faf6ee","light/moos":"#f7f9f8","light/tinte":"#f6f8fc",)"
    R"("dark/blatt":"#1e1e1e","dark/papier":"#23201b","dark/moos":"#1b1f1e","dark/tinte":"#151922"})";

}  // namespace

ColourTable parse_colour_table(std::string_view json_text) {
  ColourTable table;
  // With exceptions off, malformed text yields a discarded value, which is not an object and so
  // leaves through the same empty-table return as an array or null.
  const auto value = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return table;
  for (const auto& [key, colour] : value.items()) {
    if (!colour.is_string()) continue;
    if (const auto rgb = parse_hex_color(colour.get_ref<const std::string&>())) table.emplace(key, *rgb);
  }
  return table;
}

const ColourTable& window_background_colors() {
  static const ColourTable table = parse_colour_table(colour_table_json);
  return table;
}

std::optional<Rgb> window_background_color(std::string_view appearance, std::string_view theme_name) {
  const auto& table = window_background_colors();
  // "dark" and "moos" are joined to "dark/moos".
  const auto found = table.find(fmt::format("{}/{}", appearance, theme_name));
  if (found == table.end()) return std::nullopt;
  return found->second;
}

}  // namespace tv
