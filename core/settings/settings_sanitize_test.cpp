/*
 * Checks sanitize_settings on whole records: each case fills an AppSettings, passes a copy through
 * sanitized and compares members of the result. The cases cover bounds and ties, word tables,
 * spelling lists, permissions, the keymap, view modes and the maps keyed by path. The last test
 * also sends a corrected record through a second time and expects it unchanged.
 */
#include "core/settings/settings_sanitize.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>

#include "core/agents/agent_permissions.h"
#include "core/settings/keymap.h"

namespace tv {
namespace {

// The two constants show the same name in different bytes: é as one code point here, and as e
// followed by a combining accent below. A plain string comparison would treat them as two files.
const std::string composed = "/d/caf\xC3\xA9.md";
const std::string decomposed = "/d/cafe\xCC\x81.md";

// Takes the record by value, so a test can go on changing its own copy and run it again.
AppSettings sanitized(AppSettings settings) {
  sanitize_settings(settings);
  return settings;
}

TEST(SettingsCleanUp, RoundsAndBoundsNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Width {
    std::optional<double> in, out;
  };
  // The .5 cases go both ways, 400.5 down to 400 and 401.5 up to 402, which rounding halves away
  // from zero would not give. Negative infinity is simply below the minimum, while NaN means no
  // width.
  for (const auto& c : std::vector<Width>{{300, 400},
                                          {755.5, 756},
                                          {754.5, 754},
                                          {400.5, 400},
                                          {401.5, 402},
                                          {1200.2, 1200},
                                          {-inf, 400},
                                          {nan, std::nullopt},
                                          {std::nullopt, std::nullopt}}) {
    AppSettings s;
    s.content_width = c.in;
    // The -1 only labels an absent width in the failure message.
    EXPECT_EQ(sanitized(s).content_width, c.out) << c.in.value_or(-1);
  }
  struct Zoom {
    double in, out;
  };
  for (const auto& c : std::vector<Zoom>{
           {7, 2.0}, {0.1, 0.5}, {1.04, 1.0}, {1.05, 1.1}, {1.25, 1.3}, {0.75, 0.8}, {nan, 1.0}, {inf, 1.0}}) {
    AppSettings s;
    s.zoom = c.in;
    EXPECT_EQ(sanitized(s).zoom, c.out) << c.in;
  }
  AppSettings s;
  // 4 is not among the allowed values and becomes the default 5; the 0 below is allowed and must
  // not be taken for unset.
  s.flash_seconds = 4;
  EXPECT_EQ(sanitized(s).flash_seconds, 5);
  s.flash_seconds = 0;
  EXPECT_EQ(sanitized(s).flash_seconds, 0);
}

TEST(SettingsCleanUp, ReplacesUnknownWords) {
  AppSettings s;
  s.theme = "Dark";
  s.theme_name = "";
  s.update_mode = "weekly";
  s.new_sheet = {"elsewhere", "relative/folder"};
  // The colour test is exact: "Blue" fails on its capital, "#ff0000" because it is not one of the
  // names, and only "teal" survives.
  s.colors.links = "Blue";
  s.colors.code = "teal";
  s.colors.flash = "#ff0000";
  const AppSettings out = sanitized(s);
  EXPECT_EQ(out.theme, "system") << "case matters";
  EXPECT_EQ(out.theme_name, "blatt");
  EXPECT_EQ(out.update_mode, std::nullopt);
  // Both members were refused, so location returns to "ask" and the folder is cleared, which
  // equals a default record.
  EXPECT_EQ(out.new_sheet, NewSheetSettings{});
  EXPECT_EQ(out.colors, (ColorChoices{.code = "teal"}));

  s = AppSettings{};
  s.theme = "dark";
  s.theme_name = "tinte";
  s.update_mode = "automatic";
  s.new_sheet = {"fixedFolder", "/home/u/Sheets"};
  const AppSettings kept = sanitized(s);
  EXPECT_EQ(kept.theme, "dark");
  EXPECT_EQ(kept.theme_name, "tinte");
  EXPECT_EQ(kept.update_mode, "automatic");
  EXPECT_EQ(kept.new_sheet, s.new_sheet);
  s.new_sheet.folder = "";
  EXPECT_EQ(sanitized(s).new_sheet.folder, std::nullopt);
}

TEST(SettingsCleanUp, CleansSpellingLists) {
  AppSettings s;
  s.spellcheck.languages = std::vector<std::string>{" en-US", "EN-us", "", "\t", "de-DE"};
  // Words are compared with case, so "Word" and "word" both stay, while " Word " equals the first
  // once trimmed.
  s.spellcheck.words = {"Word", "word", " Word ", "", "word"};
  const AppSettings out = sanitized(s);
  EXPECT_EQ(out.spellcheck.languages, (std::vector<std::string>{"en-US", "de-DE"}));
  EXPECT_EQ(out.spellcheck.words, (std::vector<std::string>{"Word", "word"}));

  s.spellcheck.languages = std::vector<std::string>{" "};
  EXPECT_EQ(sanitized(s).spellcheck.languages, std::vector<std::string>{}) << "the list stays present";
  s.spellcheck.languages.reset();
  EXPECT_EQ(sanitized(s).spellcheck.languages, std::nullopt);
}

TEST(SettingsCleanUp, CompletesAgentPermissions) {
  AppSettings s;
  // One valid choice, one unknown key and one value of the wrong type.
  s.agent_permissions = Json{{"read", false}, {"outside", true}, {"keymap", "yes"}};
  const Json permissions = sanitized(s).agent_permissions.value();
  ASSERT_EQ(permissions.size(), 24u);
  for (const auto& [key, value] : permissions.items()) {
    // A permission that was not mentioned comes out true, but "yes" for keymap comes out false
    // instead of taking that default.
    EXPECT_EQ(value, key != "read" && key != "keymap") << key;
  }
  EXPECT_FALSE(permissions.contains("outside"));
  EXPECT_EQ(sanitized(AppSettings{}).agent_permissions, effective_agent_permissions(std::nullopt));
}

TEST(SettingsCleanUp, RebuildsTheKeymapAndViewModes) {
  AppSettings s;
  // Bold is given ctrl+i, and italic is then expected to hold null rather than share the chord.
  s.keymap = Json{{"bold", "ctrl+i"}, {"unknown", "ctrl+y"}};
  const Json keymap = sanitized(s).keymap.value();
  // The full list of actions is returned although the input named only one known action.
  ASSERT_EQ(keymap.size(), 40u);
  EXPECT_EQ(keymap["bold"], "ctrl+i");
  EXPECT_EQ(keymap["italic"], nullptr);
  EXPECT_FALSE(keymap.contains("unknown"));
  EXPECT_EQ(sanitized(AppSettings{}).keymap,
            keymap_entries_to_json(keymap_from_settings(std::nullopt, this_chord_platform).entries))
      << "a file without a keymap gets every action";

  // Only the first entry survives; markdown for a .md file and table for a .txt file are both
  // dropped.
  s.view_modes = Json{{"/d/a.txt", "markdown"}, {"/d/b.md", "markdown"}, {"/d/c.txt", "table"}};
  EXPECT_EQ(sanitized(s).view_modes, (Json{{"/d/a.txt", "markdown"}}));
  s.view_modes = Json{{"/d/b.md", "markdown"}};
  EXPECT_EQ(sanitized(s).view_modes, std::nullopt);
  s.view_modes.reset();
  EXPECT_EQ(sanitized(s).view_modes, std::nullopt);
}

TEST(SettingsCleanUp, DropsViewStatesOfTheSameFileAndOfOtherShapes) {
  AppSettings s;
  // The decomposed spelling comes second, so its caret of 2 is lost. "/d/x.md" holds a string and
  // is skipped before its key is noted.
  s.view_states = Json{{composed, Json{{"caret", 1}}},
                       {"/d/x.md", "caret"},
                       {decomposed, Json{{"caret", 2}}},
                       {"/d/X.md", Json::object()}};
  EXPECT_EQ(sanitized(s).view_states, (Json{{composed, Json{{"caret", 1}}}, {"/d/X.md", Json::object()}}));
  s.view_states = Json{{"/d/x.md", 1}};
  EXPECT_EQ(sanitized(s).view_states, Json::object()) << "stays present, empty";
}

TEST(SettingsCleanUp, KeepsTheNewestClosedTables) {
  AppSettings s;
  Json closed = Json::object();
  closed["/no-stamp.csv"] = Json{{"tables", Json{{"t", 1}}}, {"extra", true}};
  // The high stamp shows that an entry with empty tables is dropped however new it is.
  closed["/empty.csv"] = Json{{"tables", Json::object()}, {"closed", 999999}};
  closed["/not-object.csv"] = "x";
  closed[decomposed] = Json{{"tables", Json{{"t", 1}}}, {"closed", 10}};
  closed[composed] = Json{{"tables", Json{{"t", 2}}}, {"closed", 20}};
  // Stamps run from 1000 to 1149, above the 0, 10 and 20 of the other usable entries, so the
  // newest 100 are exactly i = 50 to 149.
  for (int i = 0; i < 150; ++i)
    closed[fmt::format("/t{}.csv", i)] = Json{{"tables", Json{{"t", i}}}, {"closed", 1000 + i}};
  s.closed_tables = closed;
  const Json out = sanitized(s).closed_tables.value();
  ASSERT_EQ(out.size(), 100u);
  for (int i = 50; i < 150; ++i) EXPECT_TRUE(out.contains(fmt::format("/t{}.csv", i))) << i;
  EXPECT_EQ(out.begin().key(), "/t149.csv") << "newest first";
  EXPECT_EQ(out["/t149.csv"], (Json{{"tables", Json{{"t", 149}}}, {"closed", 1149}}));

  // Below the limit: the newer spelling of one file stays; entries are rebuilt with their stamp.
  s.closed_tables = Json{{"/no-stamp.csv", closed["/no-stamp.csv"]},
                         {decomposed, closed[decomposed]},
                         {composed, closed[composed]},
                         {"/empty.csv", closed["/empty.csv"]}};
  // The composed spelling wins with stamp 20 over 10. The entry without a stamp loses its extra
  // member and gains "closed": 0, which also sorts it last.
  EXPECT_EQ(sanitized(s).closed_tables, (Json{{composed, Json{{"tables", Json{{"t", 2}}}, {"closed", 20}}},
                                              {"/no-stamp.csv", Json{{"tables", Json{{"t", 1}}}, {"closed", 0}}}}));
  s.closed_tables = Json{{"/empty.csv", closed["/empty.csv"]}};
  EXPECT_EQ(sanitized(s).closed_tables, std::nullopt);
}

TEST(SettingsCleanUp, CleansThePaletteAndLeavesTheRestAlone) {
  AppSettings s;
  // The only colour set has five hex digits, and the palette is expected to end up as none.
  s.palette = Palette{{{"blatt", "Blatt", {"#12345", "", "", "", "", "", ""}, {}}}, {}};
  s.language = "de";
  s.tabs = {"/a.md"};
  s.window = WindowPlacement{1, 2, 3, 4, true, false};
  s.other_keys = Json{{"x", 1}};
  const AppSettings out = sanitized(s);
  EXPECT_EQ(out.palette, std::nullopt);
  EXPECT_EQ(out.language, "de");
  EXPECT_EQ(out.tabs, s.tabs);
  EXPECT_EQ(out.window, s.window);
  EXPECT_EQ(out.other_keys, s.other_keys);
  // Rebuilt members such as the keymap and the permissions must themselves be valid input that
  // yields the same result.
  EXPECT_EQ(sanitized(out), out) << "a second pass changes nothing";
}

}  // namespace
}  // namespace tv
