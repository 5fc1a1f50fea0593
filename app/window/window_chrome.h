#pragma once
// The defaults of the title bar that the page draws: the caption buttons, the look that fits
// the desktop, and what a double click on the title bar does.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::app {

struct WindowChrome {
  std::string style = "neutral";  // "breeze", "yaru" or "neutral"
  std::string button_side = "right";
  std::vector<std::string> buttons{"minimize", "maximize", "close"};
  std::string double_click = "maximize";  // "maximize", "minimize", "menu" or "none"
  friend bool operator==(const WindowChrome&, const WindowChrome&) = default;
};

// The caption look for the desktop named by `XDG_CURRENT_DESKTOP` (a ":" list; none when unset).
[[nodiscard]] std::string desktop_style(std::optional<std::string_view> current_desktop);

// The chrome for this session's desktop, from the environment.
[[nodiscard]] WindowChrome window_chrome_from_environment();

// The chrome with the buttons and the double click of GTK's settings `gtk-decoration-layout`
// ("close,minimize:" lists the left side before the colon, the right side after it) and
// `gtk-titlebar-double-click`; a setting that cannot be read keeps GTK's own default.
[[nodiscard]] WindowChrome with_gtk_settings(WindowChrome chrome, std::optional<std::string_view> decoration_layout,
                                             std::optional<std::string_view> titlebar_double_click);

}  // namespace tv::app
