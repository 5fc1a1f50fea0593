/*
 * Checks the strict colour format, setting a choice by element name, and the cleaning and reading
 * of palettes. The palette tests build on one valid set of chrome colours and break a single value
 * at a time, so that a rejected entry has one known cause.
 */
#include "core/settings/colors.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

const ChromeColors good{"#ffffff", "#EEEEEE", "#dddddd", "#111111", "#555555", "#cccccc", "#00aa00"};

TEST(Colors, ParsesOnlyHashAndSixHexDigits) {
  EXPECT_EQ(parse_hex_color("#0aF1b2"), (Rgb{0x0a, 0xf1, 0xb2}));
  // Only "#gggggg" has the right length and the leading "#", so it alone reaches the digit check;
  // the others fail on length.
  for (const char* bad : {"#fff", "#ffffff00", " #ffffff", "#ffffff ", "ffffff", "#gggggg", "#fffff", ""}) {
    EXPECT_EQ(parse_hex_color(bad), std::nullopt) << bad;
  }
  EXPECT_TRUE(chrome_colors_valid(good));
  ChromeColors bad = good;
  // The accent is the last member checked, so this fails only if the check runs through to the
  // end.
  bad.accent = "#12345";
  EXPECT_FALSE(chrome_colors_valid(bad));
}

TEST(Colors, SetsAKnownElementOnly) {
  ColorChoices colors;
  ASSERT_TRUE(set_color_choice(colors, "code", "teal").has_value());
  EXPECT_EQ(colors.code, "teal");
  ASSERT_TRUE(set_color_choice(colors, "code", std::nullopt).has_value());
  EXPECT_EQ(colors.code, std::nullopt);
  // Differs from a known element by its capital letter alone, which shows that names are matched
  // by exact case.
  const auto refused = set_color_choice(colors, "Links", "blue");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Unknown color element \"Links\".");
  // The code colour was cleared above, so equality with a fresh record shows that the refused call
  // wrote nothing.
  EXPECT_EQ(colors, ColorChoices{});
}

TEST(Colors, SanitizedPaletteKeepsValidUniqueThemesAndColors) {
  ChromeColors five_digits = good;
  five_digits.surface = "#fffff";
  // Of the themes, the second "blatt" is a duplicate, " " has a blank name and "moos" has a
  // five-digit surface. Of the colours, "blue" uses the short form and the second "violet" is a
  // duplicate.
  const Palette palette{
      {{"blatt", "  ", good, good},
       {"blatt", "Again", good, good},
       {" ", "Blank", good, good},
       {"moos", "Moos", five_digits, good},
       {"tinte", "Tinte", good, good}},
      {{"violet", "", "#8000ff", "#a040ff"},
       {"blue", "Blue", "#00f", "#0000ff"},
       {"violet", "V2", "#000000", "#000000"}},
  };
  const auto cleaned = sanitize_palette(palette);
  ASSERT_TRUE(cleaned.has_value());
  ASSERT_EQ(cleaned->themes.size(), 2u);
  EXPECT_EQ(cleaned->themes[0].name, "blatt");
  EXPECT_EQ(cleaned->themes[0].label, "blatt") << "a blank label becomes the name";
  EXPECT_EQ(cleaned->themes[1].name, "tinte");
  ASSERT_EQ(cleaned->colors.size(), 1u);
  EXPECT_EQ(cleaned->colors[0], (PaletteColor{"violet", "violet", "#8000ff", "#a040ff"}));

  // Without a surviving theme the whole palette goes, valid colours included.
  const Palette no_theme{{{"blatt", "Blatt", five_digits, good}}, {{"violet", "Violet", "#8000ff", "#a040ff"}}};
  EXPECT_EQ(sanitize_palette(no_theme), std::nullopt);
  EXPECT_EQ(sanitize_palette(Palette{}), std::nullopt);
}

TEST(Colors, ReadsThePalettePageMessage) {
  const Json chrome{{"surface", "#ffffff"},   {"strip", "#ffffff"},  {"stripHover", "#ffffff"}, {"text", "#000000"},
                    {"textMuted", "#777777"}, {"border", "#cccccc"}, {"accent", "#00aa00"}};
  // The extra "type" member is not a palette field and is skipped, so the page's message can be
  // read without unwrapping it first.
  const Json message{
      {"type", "palette"},
      {"themes", Json::array({Json{{"name", "blatt"}, {"label", "Blatt"}, {"light", chrome}, {"dark", chrome}}})},
      {"colors", Json::array()}};
  const auto palette = palette_from_json_value(message);
  ASSERT_TRUE(palette.has_value());
  EXPECT_EQ(palette->themes.at(0).light.text_muted, "#777777");
  // The first two fail while reading: null where a list belongs, then an array where the object
  // belongs. The third reads well, and its theme is dropped in the cleaning.
  EXPECT_EQ(palette_from_json_value(Json{{"themes", nullptr}}), std::nullopt);
  EXPECT_EQ(palette_from_json_value(Json::array()), std::nullopt);
  EXPECT_EQ(palette_from_json_value(Json{{"themes", Json::array({Json{{"name", "blatt"}}})}}), std::nullopt)
      << "empty chrome colours are not valid";
}

}  // namespace
}  // namespace tv
