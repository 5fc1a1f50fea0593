#include "app/window/window_chrome.h"
#include "core/base/ascii.h"

#include <algorithm>
#include <cstdlib>

#include "core/base/unicode.h"

namespace tv::app {
namespace {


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

}  // namespace tv::app
