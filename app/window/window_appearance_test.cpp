/*
 * Checks the choice of the first frame, its background colour and the exact text of the script.
 * The colour checks go through first_frame, so they cover its fallbacks too, while the script
 * checks build their frames directly.
 */
#include "app/window/window_appearance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tv::app {
namespace {

TEST(FirstFrame, FollowsTheThemeSettingAndTheSystem) {
  struct Case {
    std::string theme, theme_name;
    bool system_dark;
    FirstFrame expected;
  };
  // "bogus" is neither light nor dark and so follows the dark system. "Moos" and the empty name
  // fall back to "blatt" because names are compared exactly, case included.
  const std::vector<Case> cases{
      {"system", "moos", true, {true, "moos"}},   {"system", "moos", false, {false, "moos"}},
      {"light", "tinte", true, {false, "tinte"}}, {"dark", "papier", false, {true, "papier"}},
      {"bogus", "blatt", true, {true, "blatt"}},  {"system", "unknown", false, {false, "blatt"}},
      {"dark", "Moos", false, {true, "blatt"}},   {"dark", "", false, {true, "blatt"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_frame(c.theme, c.theme_name, c.system_dark), c.expected) << c.theme << " " << c.theme_name;
  }
}

TEST(FirstFrame, BackgroundComesFromTheColourTable) {
  EXPECT_EQ(first_frame_background(first_frame("system", "moos", true)), (Rgb{0x1b, 0x1f, 0x1e}));
  // The light setting outweighs the dark system and the unknown name becomes "blatt", so this is
  // the light colour of "blatt".
  EXPECT_EQ(first_frame_background(first_frame("light", "unknown", true)), (Rgb{0xff, 0xff, 0xff}));
}

TEST(ThemeScript, QuotesTheAppearanceAndTheThemeName) {
  const std::string expected =
      "(function () { const set = function () { const root = document.documentElement; if (!root) return false; "
      "if (!root.hasAttribute('data-theme')) root.setAttribute('data-theme', 'dark'); "
      "if (!root.hasAttribute('data-theme-name')) root.setAttribute('data-theme-name', 'moos'); return true; }; "
      "if (!set()) new MutationObserver(function (_, watch) { if (set()) watch.disconnect(); })"
      ".observe(document, { childList: true }); })();";
  // Comparing the whole text also catches a slip in the brace escaping; the light frame below
  // needs only the part that differs.
  EXPECT_EQ(theme_script({true, "moos"}), expected);
  EXPECT_NE(theme_script({false, "blatt"}).find("setAttribute('data-theme', 'light')"), std::string::npos);
}

}  // namespace
}  // namespace tv::app
