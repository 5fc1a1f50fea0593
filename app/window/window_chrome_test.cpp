#include "app/window/window_chrome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tv::app {
namespace {

TEST(DesktopStyle, PicksTheLookOfTheDesktop) {
  struct Case {
    std::optional<std::string> desktop;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"ubuntu:GNOME", "yaru"},  {"KDE", "breeze"},       {" kde ", "breeze"},
      {"X-Cinnamon", "neutral"}, {"", "neutral"},         {std::nullopt, "neutral"},
      {"Unity", "yaru"},         {"GNOME:KDE", "breeze"}, {"gnome-flashback", "neutral"},
      {"::gnome:", "yaru"},      {"\xff:kde", "neutral"},
  };
  for (const auto& c : cases) {
    const auto view = c.desktop ? std::optional<std::string_view>(*c.desktop) : std::nullopt;
    EXPECT_EQ(desktop_style(view), c.expected) << c.desktop.value_or("(unset)");
  }
}

}  // namespace
}  // namespace tv::app
