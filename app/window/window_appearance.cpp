/*
 * Settles the look of the first frame, then derives a background colour and a page script from it.
 * first_frame reduces the theme name to a fixed list, and theme_script relies on that.
 */
#include "app/window/window_appearance.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace tv::app {
namespace {

// The first entry is the fallback for unknown names, so the order matters. A name containing a
// single quote would break the script's string.
constexpr std::array<std::string_view, 4> theme_names{"blatt", "papier", "moos", "tinte"};

}  // namespace

FirstFrame first_frame(std::string_view theme, std::string_view theme_name, bool system_dark) {
  const bool dark = theme == "dark" || (theme != "light" && system_dark);
  const bool known = std::ranges::find(theme_names, theme_name) != theme_names.end();
  return {.dark = dark, .theme_name = std::string(known ? theme_name : theme_names[0])};
}

std::optional<Rgb> first_frame_background(const FirstFrame& frame) {
  return window_background_color(frame.dark ? "dark" : "light", frame.theme_name);
}

// Doubled braces are fmt's escape for single ones. The appearance argument brings its own quotes,
// while those around the theme name stand in the template.
std::string theme_script(const FirstFrame& frame) {
  // The theme name is one of four fixed words, so placing it inside the quotes is safe.
  return fmt::format(
      "(function () {{ const set = function () {{ const root = document.documentElement; if (!root) return false; "
      "if (!root.hasAttribute('data-theme')) root.setAttribute('data-theme', {}); "
      "if (!root.hasAttribute('data-theme-name')) root.setAttribute('data-theme-name', '{}'); return true; }}; "
      "if (!set()) new MutationObserver(function (_, watch) {{ if (set()) watch.disconnect(); }})"
      ".observe(document, {{ childList: true }}); }})();",
      frame.dark ? "'dark'" : "'light'", frame.theme_name);
}

}  // namespace tv::app
