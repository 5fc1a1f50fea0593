/*
 * Feeds literal desktop names and GTK setting texts to `desktop_style` and `with_gtk_settings` and
 * compares the title bar look, button side, button list and double click that come back. The
 * inputs are passed as arguments, so the results do not depend on the desktop the tests run on. An
 * absent setting and an empty one are separate inputs throughout, because for the GTK settings
 * they give different answers.
 */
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
  // Entries match whole, without regard to case or surrounding spaces: " kde " counts,
  // "gnome-flashback" does not. KDE wins over an earlier GNOME, empty entries are passed over, and
  // one invalid byte makes the whole list neutral even though "kde" follows it.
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

TEST(WithGtkSettings, PutsTheButtonsOnTheSideOfClose) {
  struct Case {
    std::string layout;
    std::string side;
    std::vector<std::string> buttons;
  };
  // The listed buttons replace the default three, so ":" gives an empty bar on the right, not the
  // defaults. Order within the chosen side is kept.
  const std::vector<Case> cases{
      {"close,minimize:", "left", {"close", "minimize"}},
      {"menu:minimize,maximize,close", "right", {"minimize", "maximize", "close"}},
      {":", "right", {}},
      {"", "right", {}},
      // Close decides even when the other side has more buttons.
      {"minimize,maximize:close", "right", {"close"}},
      {"close:minimize,maximize", "left", {"close"}},
      // Without close, the side that has any button; unknown names and repeats drop out.
      {"icon:maximize,spacer,minimize,maximize", "right", {"maximize", "minimize"}},
      {"minimize:appmenu", "left", {"minimize"}},
      {"menu,icon:appmenu", "right", {}},
      // GTK reads a layout without a colon as the left side alone.
      {"close", "left", {"close"}},
      {" close , maximize :", "left", {"close", "maximize"}},
  };
  for (const Case& c : cases) {
    // A look other than the default "neutral" shows whether the call resets it.
    const WindowChrome chrome = with_gtk_settings(WindowChrome{.style = "yaru"}, c.layout, std::nullopt);
    EXPECT_EQ(chrome.button_side, c.side) << c.layout;
    EXPECT_EQ(chrome.buttons, c.buttons) << c.layout;
    EXPECT_EQ(chrome.style, "yaru") << "the look stays the desktop's";
  }
}

TEST(WithGtkSettings, MapsTheTitleBarDoubleClick) {
  // Actions outside the chrome's four words become "none". So does an empty text, while an absent
  // setting keeps "maximize".
  const std::vector<std::pair<std::string, std::string>> cases{
      {"toggle-maximize", "maximize"},
      {"minimize", "minimize"},
      {"menu", "menu"},
      {"none", "none"},
      {"lower", "none"},
      {"toggle-maximize-horizontally", "none"},
      {"", "none"},
  };
  for (const auto& [setting, expected] : cases) {
    EXPECT_EQ(with_gtk_settings({}, std::nullopt, setting).double_click, expected) << setting;
  }
}

TEST(WithGtkSettings, KeepsGtksDefaultsForSettingsThatCannotBeRead) {
  // This compares defaults with defaults, so the lines below pin the actual values.
  EXPECT_EQ(with_gtk_settings({}, std::nullopt, std::nullopt), WindowChrome{});
  EXPECT_EQ(WindowChrome{}.button_side, "right");
  EXPECT_EQ(WindowChrome{}.buttons, (std::vector<std::string>{"minimize", "maximize", "close"}));
  EXPECT_EQ(WindowChrome{}.double_click, "maximize");
}

}  // namespace
}  // namespace tv::app
