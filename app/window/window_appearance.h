#pragma once
// How the main window looks before the page has drawn: the appearance and theme that the page
// will show, its background colour, and the script that tells the page's root element the same
// before the page's own code runs.

#include <optional>
#include <string>
#include <string_view>

#include "core/settings/settings.h"
#include "core/settings/theme_colours.h"

namespace tv::app {

struct FirstFrame {
  bool dark = false;
  std::string theme_name;  // one of the four themes
  friend bool operator==(const FirstFrame&, const FirstFrame&) = default;
};

// From the settings `theme` ("light", "dark", else the system's) and `themeName` (one of the
// four themes exactly, else "blatt").
[[nodiscard]] FirstFrame first_frame(std::string_view theme, std::string_view theme_name, bool system_dark);

// The colour of the table for the frame, if it has one.
[[nodiscard]] std::optional<Rgb> first_frame_background(const FirstFrame& frame);

// Sets `data-theme` and `data-theme-name` on the root element unless the page already has them,
// waiting for the root element when it does not exist yet.
[[nodiscard]] std::string theme_script(const FirstFrame& frame);

// Turns off the web view's own context menu: the page shows its own menus.
inline constexpr std::string_view context_menu_script =
    "document.addEventListener('contextmenu', (e) => e.preventDefault(), true);";

}  // namespace tv::app
