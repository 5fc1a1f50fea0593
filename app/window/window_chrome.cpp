#include "app/window/window_chrome.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "core/base/ascii.h"
#include "core/base/unicode.h"

namespace tv::app {
namespace {

// The caption buttons the page can draw; GTK's "icon", "menu", "appmenu" and "spacer" have no
// counterpart there.
constexpr std::array<std::string_view, 3> known_buttons{"minimize", "maximize", "close"};

// The known buttons of one side of a decoration layout, in order, each once.
std::vector<std::string> side_buttons(std::string_view side) {
  std::vector<std::string> buttons;
  std::size_t start = 0;
  while (start <= side.size()) {
    const auto end = std::min(side.find(',', start), side.size());
    const auto name = trim(side.substr(start, end - start));
    const bool known = std::ranges::find(known_buttons, name) != known_buttons.end();
    if (known && std::ranges::find(buttons, name) == buttons.end()) buttons.emplace_back(name);
    start = end + 1;
  }
  return buttons;
}

bool holds_close(const std::vector<std::string>& buttons) {
  return std::ranges::find(buttons, "close") != buttons.end();
}

}  // namespace

std::string desktop_style(std::optional<std::string_view> current_desktop) {
  const std::string_view value = current_desktop && is_valid_utf8(*current_desktop) ? *current_desktop : "";
  bool kde = false;
  bool gnome_like = false;
  std::size_t start = 0;
  while (start <= value.size()) {
    const auto end = std::min(value.find(':', start), value.size());
    const auto part = ascii_lowercase(trim(value.substr(start, end - start)));
    kde = kde || part == "kde";
    gnome_like = gnome_like || part == "gnome" || part == "unity" || part == "ubuntu";
    start = end + 1;
  }
  if (kde) return "breeze";
  if (gnome_like) return "yaru";
  return "neutral";
}

WindowChrome window_chrome_from_environment() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  WindowChrome chrome;
  chrome.style = desktop_style(desktop ? std::optional<std::string_view>(desktop) : std::nullopt);
  return chrome;
}

WindowChrome with_gtk_settings(WindowChrome chrome, std::optional<std::string_view> decoration_layout,
                               std::optional<std::string_view> titlebar_double_click) {
  if (decoration_layout) {
    // As GTK reads it: without a colon every button stands on the left.
    const auto colon = decoration_layout->find(':');
    const auto left = side_buttons(decoration_layout->substr(0, colon));
    const auto right =
        side_buttons(colon == std::string_view::npos ? std::string_view() : decoration_layout->substr(colon + 1));
    // The page draws one row of buttons: the side of close, else the side that has any.
    const bool use_left = holds_close(left) || (!holds_close(right) && !left.empty());
    chrome.button_side = use_left ? "left" : "right";
    chrome.buttons = use_left ? left : right;
  }
  if (titlebar_double_click) {
    const std::string_view action = *titlebar_double_click;
    chrome.double_click = action == "toggle-maximize" ? "maximize"
                          : action == "minimize"      ? "minimize"
                          : action == "menu"          ? "menu"
                                                      : "none";
  }
  return chrome;
}

}  // namespace tv::app
