/*
 * Checks the built-in colour table entry by entry, the exact lookup in it, and how the JSON reader
 * treats bad members and bad text.
 */
#include "core/settings/theme_colours.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(WindowBackgroundColors, HoldsTheEightThemeColours) {
  // Held by reference so that its address can be compared with that of a second call.
  const auto& table = window_background_colors();
  const ColourTable expected{
      {"light/blatt", {0xff, 0xff, 0xff}}, {"light/papier", {0xfa, 0xf6, 0xee}}, {"light/moos", {0xf7, 0xf9, 0xf8}},
      {"light/tinte", {0xf6, 0xf8, 0xfc}}, {"dark/blatt", {0x1e, 0x1e, 0x1e}},   {"dark/papier", {0x23, 0x20, 0x1b}},
      {"dark/moos", {0x1b, 0x1f, 0x1e}},   {"dark/tinte", {0x15, 0x19, 0x22}},
  };
  EXPECT_EQ(table, expected);
  EXPECT_EQ(&table, &window_background_colors());  // built once
}

TEST(WindowBackgroundColors, LooksUpAppearanceAndThemeExactly) {
  EXPECT_EQ(window_background_color("dark", "moos"), (Rgb{0x1b, 0x1f, 0x1e}));
  EXPECT_EQ(window_background_color("light", "papier"), (Rgb{0xfa, 0xf6, 0xee}));
  EXPECT_EQ(window_background_color("dark", "unknown"), std::nullopt);
  EXPECT_EQ(window_background_color("Dark", "blatt"), std::nullopt);
  EXPECT_EQ(window_background_color("dark", "Moos"), std::nullopt);
}

TEST(ParseColourTable, SkipsBadValuesAndKeepsTheRest) {
  // The bad members each break one condition: no '#', five digits, seven digits, a 'g' among the
  // digits, and a number instead of a string. Mixed-case digits are still read.
  const auto table =
      parse_colour_table(R"({"a":"#0A0b0C","no-hash":"0a0b0c","five":"#0a0b0","seven":"#0a0b0c0","not-hex":"#0a0b0g",)"
                         R"("number":12,"b":"#FFFFFF"})");
  const ColourTable expected{{"a", {0x0a, 0x0b, 0x0c}}, {"b", {0xff, 0xff, 0xff}}};
  EXPECT_EQ(table, expected);
}

TEST(ParseColourTable, TextThatIsNoObjectGivesAnEmptyTable) {
  // The first two do not parse; the others are valid JSON, but an array, a string and null.
  for (const char* text : {"", "{", "[\"#ffffff\"]", "\"#ffffff\"", "null"}) {
    EXPECT_TRUE(parse_colour_table(text).empty()) << text;
  }
}

}  // namespace
}  // namespace tv
