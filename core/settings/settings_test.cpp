/*
 * Checks how settings become file text and how text becomes settings again, through
 * parse_settings, settings_from_json_value and write_settings_json. Keys fall into three groups:
 * strict ones make the whole read fail with a message, lenient ones fall back to a default, and
 * unknown top-level ones are kept in other_keys and written after the known ones. Most cases build
 * a small text, read it through the helpers and compare either a record or a fragment of the
 * written text. Reading judges shape rather than range, so a zoom of 7.5 is accepted here.
 */
#include "core/settings/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <limits>

namespace tv {
namespace {

using ::testing::HasSubstr;

// The defaults, written.
constexpr std::string_view defaults_file = R"({
  "theme": "system",
  "themeName": "blatt",
  "colors": {
    "links": null,
    "headings": null,
    "bold": null,
    "italic": null,
    "highlight": null,
    "code": null,
    "flash": null
  },
  "zoom": 1.0,
  "spellcheck": {
    "enabled": true,
    "languages": null,
    "words": []
  },
  "flashSeconds": 5,
  "formatToolbar": true,
  "lineNumbers": false,
  "wordCount": false,
  "renderHtml": true,
  "whatsNew": true,
  "language": "system",
  "systemTitleBar": false,
  "updateMode": null,
  "palette": null,
  "keymap": null,
  "newSheet": {
    "location": "ask",
    "folder": null
  },
  "contentWidth": 750.0,
  "window": null,
  "tabs": [],
  "activeTab": null,
  "viewStates": null,
  "viewModes": null,
  "agentPermissions": null
})";

// Reports a failed read but still returns a default record, so the calling test runs on. A case
// that expects a default is therefore guarded by the expectation in here, not by its own
// comparison.
AppSettings read_ok(std::string_view text) {
  auto settings = parse_settings(text);
  EXPECT_TRUE(settings.has_value()) << text << ": " << settings.error();
  return settings.value_or(AppSettings{});
}

// The one member given, read from `{"key": value}`.
AppSettings read_member(std::string_view key, std::string_view value) {
  // The value is pasted in as raw JSON, so a string needs its own quotes. The doubled braces are
  // fmt's escape for single ones: zoom and 1 give {"zoom": 1}.
  return read_ok(fmt::format(R"({{"{}": {}}})", key, value));
}

TEST(SettingsFile, DefaultsAreWhatTheEmptyObjectGivesAndWriteAsTheGoldenFile) {
  const AppSettings defaults = default_settings();
  EXPECT_EQ(defaults, AppSettings{});
  // An exact comparison, including key order, indentation and the form of numbers. A new member
  // that is written by default has to be added to defaults_file as well.
  EXPECT_EQ(write_settings_json(defaults), defaults_file);
  EXPECT_EQ(read_ok(defaults_file), defaults);
}

TEST(SettingsFile, UnknownKeysSurviveAfterTheKnownOnesInTheirFirstOrder) {
  // "zeta" is given twice, around "alpha": the later value 43 wins but keeps the first position.
  const AppSettings settings = read_ok(R"({
    "zeta": 42,
    "theme": "dark",
    "alpha": {"list": [1, {"deep": [true]}], "n": 1.5},
    "zeta": 43
  })");
  EXPECT_EQ(settings.theme, "dark");
  // Compared as text because the order of the members is part of what is checked.
  EXPECT_EQ(settings.other_keys.dump(), R"({"zeta":43,"alpha":{"list":[1,{"deep":[true]}],"n":1.5}})");

  const std::string written = write_settings_json(settings);
  // The fragment runs across line ends, which pins the unknown keys directly behind
  // agentPermissions, the last known one.
  EXPECT_THAT(written, HasSubstr("  \"agentPermissions\": null,\n  \"zeta\": 43,\n  \"alpha\": {\n"));
  EXPECT_EQ(read_ok(written), settings);
}

// The JSON writer gives a number in its own shortest form; under keys of other programs the file
// keeps the form they wrote, and an integer beyond 64 bits keeps its digits.
TEST(SettingsFile, NumbersUnderUnknownKeysAreWrittenAsTheyStood) {
  // Holds forms that a writer working from the numeric value alone would change, such as 1e2, 0.50
  // and -0, plus an integer too large for 64 bits. "zoom" is the contrast: a known key whose 1.50
  // is not kept.
  const AppSettings settings = read_ok(R"({"zoom": 1.50,
    "mine": {"ratio": 1.0, "big": 12345678901234567890, "huge": 123456789012345678901, "short": 1e2,
             "cents": 0.50, "list": [-0, 2]},
    "count": 1.10})");
  const std::string written = write_settings_json(settings);
  EXPECT_THAT(written, HasSubstr("\n  \"zoom\": 1.5,\n")) << "a known key takes the written form";
  EXPECT_THAT(written, HasSubstr(R"(
  "agentPermissions": null,
  "mine": {
    "ratio": 1.0,
    "big": 12345678901234567890,
    "huge": 123456789012345678901,
    "short": 1e2,
    "cents": 0.50,
    "list": [
      -0,
      2
    ]
  },
  "count": 1.10
})"));
  EXPECT_EQ(read_ok(written), settings);

  // A value changed since (the program never does, but a text must not outlive its number).
  AppSettings changed = settings;
  // The record was read with the text 1.10 for this key. After the change the writer must give
  // 2.5, so a kept text may be used only while it still matches its value.
  changed.other_keys["count"] = 2.5;
  EXPECT_THAT(write_settings_json(changed), HasSubstr("\n  \"count\": 2.5\n}"));
}

TEST(SettingsFile, FullRecordRoundTrips) {
  AppSettings s;
  // The values set in this test differ from the defaults. A member that the writer or the reader
  // forgot would come back as its default and break the comparison at the end.
  s.theme = "dark";
  s.theme_name = "moos";
  s.colors.links = "blue";
  s.colors.flash = "red";
  s.zoom = 1.3;
  // The second word contains quotes and a line break, so the round trip also depends on correct
  // escaping.
  s.spellcheck = {false, std::vector<std::string>{"en-US", "de-DE"}, {"Tessaravine", "\"quoted\"\n"}};
  s.show_logo = false;
  s.flash_seconds = 0;
  s.format_toolbar = false;
  s.line_numbers = true;
  s.word_count = true;
  s.render_html = false;
  s.whats_new = false;
  s.language = "de";
  s.system_title_bar = true;
  s.update_mode = "notify";
  s.palette =
      Palette{{{"blatt", "Blatt", {"#ffffff", "#eeeeee", "#dddddd", "#111111", "#555555", "#cccccc", "#00aa00"}, {}}},
              {{"violet", "Violet", "#8000ff", "#a040ff"}}};
  s.keymap = Json{{"bold", "ctrl+b"}, {"italic", nullptr}};
  s.new_sheet = {"fixedFolder", "/home/u/Sheets"};
  // None differs from the default of 750, so the written null has to be read as none and not as a
  // missing key.
  s.content_width = std::nullopt;
  s.window = WindowPlacement{10.5, -3, 1100, 760, true, true};
  s.tabs = {"/a/b.md", "unsaved:k1"};
  s.active_tab = "/a/b.md";
  s.windows = std::vector<Json>{Json{{"layout", Json{{"pane", 1}}}}};
  s.view_states = Json{{"/a/b.md", Json{{"caret", 3}}}};
  s.closed_tables = Json{{"/t.csv", Json{{"tables", Json{{"x", 1}}}, {"closed", 5}}}};
  s.view_modes = Json{{"/n.txt", "markdown"}};
  s.agent_permissions = Json{{"read", false}};
  // Sits beside the known members, so the round trip also shows that unknown keys are told apart
  // from them.
  s.other_keys = Json{{"extra", Json::array({1, 2})}};
  EXPECT_EQ(read_ok(write_settings_json(s)), s);
}

TEST(SettingsFile, WritesNumbersInTheirFileForms) {
  AppSettings s;
  // A whole number in a floating-point member is written with a decimal, 2 as 2.0, while the
  // integer flashSeconds stays a plain 5.
  s.zoom = 2;
  s.content_width = 812.25;
  s.window = WindowPlacement{};
  // JSON has no form for NaN, so the writer must put null in its place to keep the file readable.
  s.window->width = std::numeric_limits<double>::quiet_NaN();
  const std::string written = write_settings_json(s);
  EXPECT_THAT(written, HasSubstr("\"zoom\": 2.0,"));
  EXPECT_THAT(written, HasSubstr("\"contentWidth\": 812.25,"));
  EXPECT_THAT(written, HasSubstr("\"left\": 0.0,"));
  EXPECT_THAT(written, HasSubstr("\"width\": null,")) << "a value that is not finite";
  EXPECT_THAT(written, HasSubstr("\"flashSeconds\": 5,"));
  // The quoted word can only come from the window's own member here, since the theme is still
  // "system" and there is no palette.
  EXPECT_THAT(written, ::testing::Not(HasSubstr("\"dark\""))) << "dark is left out when none";
  EXPECT_FALSE(written.ends_with('\n'));
}

TEST(SettingsFile, LeavesOutShowLogoWindowsAndClosedTablesWhenNone) {
  const std::string written = write_settings_json(AppSettings{});
  // Other empty members, such as updateMode, are written as null; these three leave out the key
  // itself.
  for (const char* key : {"showLogo", "windows", "closedTables"}) {
    EXPECT_THAT(written, ::testing::Not(HasSubstr(key)));
  }
  // Reading the text back shows that a missing key gives none for the three, so leaving them out
  // loses nothing.
  const AppSettings back = read_ok(written);
  EXPECT_FALSE(back.show_logo.has_value());
  EXPECT_FALSE(back.windows.has_value());
  EXPECT_FALSE(back.closed_tables.has_value());
}

TEST(SettingsFile, LenientKeysMapEveryValue) {
  // One lenient value with a predicate on the whole record; the last member only explains the case
  // in a failure message.
  struct Case {
    std::string_view key;
    std::string_view value;
    std::function<bool(const AppSettings&)> check;
    std::string_view what;
  };
  // Each helper returns a predicate that captures its expected value by copy, so it stays valid
  // after the helper has returned.
  const auto flash = [](std::int64_t n) { return [n](const AppSettings& s) { return s.flash_seconds == n; }; };
  const auto toolbar = [](bool b) { return [b](const AppSettings& s) { return s.format_toolbar == b; }; };
  const auto lines = [](bool b) { return [b](const AppSettings& s) { return s.line_numbers == b; }; };
  const auto language = [](std::string l) { return [l](const AppSettings& s) { return s.language == l; }; };
  // A flash time counts if it is a whole number from the allowed set, so 2.0 reads as 2, while
  // 2.5, 4 and the string "2" give the default 5. For switches only a real boolean counts: the
  // toolbar is on by default and needs false to change, line numbers are off and need true.
  const std::vector<Case> cases{
      {"flashSeconds", "2.0", flash(2), "a whole float"},
      {"flashSeconds", "0", flash(0), "zero is off"},
      {"flashSeconds", "3", flash(3), ""},
      {"flashSeconds", "2.5", flash(5), "a fraction"},
      {"flashSeconds", "4", flash(5), "not one of the five"},
      {"flashSeconds", "-1", flash(5), ""},
      {"flashSeconds", "1e300", flash(5), "huge"},
      {"flashSeconds", R"("2")", flash(5), "a string"},
      {"flashSeconds", "null", flash(5), ""},
      {"flashSeconds", "[2]", flash(5), ""},
      {"flashSeconds", "{}", flash(5), ""},
      {"formatToolbar", "null", toolbar(true), ""},
      {"formatToolbar", "0", toolbar(true), ""},
      {"formatToolbar", R"("false")", toolbar(true), ""},
      {"formatToolbar", "false", toolbar(false), ""},
      {"renderHtml", "false", [](const AppSettings& s) { return !s.render_html; }, ""},
      {"whatsNew", "[]", [](const AppSettings& s) { return s.whats_new; }, ""},
      {"lineNumbers", "1", lines(false), ""},
      {"lineNumbers", R"("true")", lines(false), ""},
      {"lineNumbers", "true", lines(true), ""},
      {"wordCount", "true", [](const AppSettings& s) { return s.word_count; }, ""},
      {"language", R"("de")", language("de"), ""},
      {"language", R"("en")", language("en"), ""},
      {"language", R"("fr")", language("system"), ""},
      {"language", R"("EN")", language("system"), "case matters"},
      {"language", "7", language("system"), ""},
  };
  for (const auto& c : cases) {
    // Every case goes through read_ok, so a bad value must not merely give the default; it must
    // also leave the read successful.
    EXPECT_TRUE(c.check(read_member(c.key, c.value))) << c.key << " = " << c.value << " " << c.what;
  }
}

TEST(SettingsFile, StrictKeysTakeTheirFormsOnly) {
  // Values that read, with what they give.
  EXPECT_EQ(read_member("zoom", "1").zoom, 1.0);
  // The file said 1, an integer, yet the known key is written in its floating-point form.
  EXPECT_EQ(write_settings_json(read_member("zoom", "1")).find("\"zoom\": 1.0,") != std::string::npos, true);
  EXPECT_EQ(read_member("zoom", "7.5").zoom, 7.5) << "ranges are the clean-up's business";
  EXPECT_FALSE(read_member("updateMode", "null").update_mode.has_value());
  // "weekly" is a string, and that is enough for reading; sanitize_settings is what clears unknown
  // modes.
  EXPECT_EQ(read_member("updateMode", R"("weekly")").update_mode, "weekly");
  EXPECT_FALSE(read_member("window", "null").window.has_value());
  EXPECT_FALSE(read_member("palette", "null").palette.has_value());
  EXPECT_FALSE(read_member("keymap", "null").keymap.has_value());
  EXPECT_EQ(read_member("showLogo", "true").show_logo, true);
  EXPECT_FALSE(read_member("contentWidth", "null").content_width.has_value());
  EXPECT_EQ(read_member("contentWidth", "900").content_width, 900.0);
  // An empty object gives a window that is present with default members, which is not the same as
  // the null above.
  EXPECT_EQ(read_member("window", "{}").window, WindowPlacement{});
  EXPECT_EQ(read_member("activeTab", "null").active_tab, std::nullopt);
  // The entries of "windows" are kept as raw JSON of whatever type, unlike "tabs", where a number
  // among the strings is refused below.
  EXPECT_EQ(read_member("windows", "[1, \"x\"]").windows, (std::vector<Json>{1, "x"}));

  struct Refused {
    std::string_view key;
    std::string_view value;
  };
  // Null is refused for members that have no empty state, such as theme, zoom and tabs, though
  // updateMode, window and keymap accept it above. The nested cases show that one wrong member
  // inside a record fails the whole read.
  const std::vector<Refused> refused{
      {"theme", "null"},
      {"theme", "1"},
      {"themeName", "[]"},
      {"zoom", "null"},
      {"zoom", R"("1")"},
      {"colors", "null"},
      {"colors", R"({"links": 5})"},
      {"colors", R"({"bold": true})"},
      {"systemTitleBar", "null"},
      {"systemTitleBar", "1"},
      {"showLogo", "0"},
      {"newSheet", "null"},
      {"newSheet", R"({"location": null})"},
      {"newSheet", R"({"folder": 1})"},
      {"tabs", "null"},
      {"tabs", R"(["a", 1])"},
      {"activeTab", "3"},
      {"windows", "{}"},
      {"keymap", "[]"},
      {"viewStates", R"("x")"},
      {"closedTables", "1"},
      {"viewModes", "true"},
      {"agentPermissions", "[]"},
      {"updateMode", "false"},
      {"contentWidth", R"("wide")"},
      {"window", R"({"left": "1"})"},
      {"window", R"({"maximized": null})"},
      {"window", R"({"dark": 0})"},
      {"window", "[]"},
      {"palette", R"({"themes": null})"},
      {"palette", R"({"themes": [1]})"},
      {"palette", R"({"colors": [{"light": 1}]})"},
      {"palette", R"({"themes": [{"light": {"surface": null}}]})"},
      {"palette", "[]"},
  };
  for (const auto& r : refused) {
    const auto read = parse_settings(fmt::format(R"({{"{}": {}}})", r.key, r.value));
    // An assertion rather than an expectation, because the error text below exists only after a
    // failed read.
    ASSERT_FALSE(read.has_value()) << r.key << " = " << r.value;
    // Each text is a single line, so the line number is fixed and only the column is left open.
    EXPECT_THAT(read.error(), HasSubstr("line 1, column")) << read.error();
  }
}

TEST(SettingsFile, ErrorsNameTheValueAndItsPosition) {
  // The wrong value sits inside an object in an array, so the message must give the full path with
  // its index, themes[0], as well as the expected and found types and the position in a text of
  // several lines.
  const auto read = parse_settings("{\n  \"theme\": \"dark\",\n  \"palette\": {\"themes\": [{\"name\": 7}]}\n}");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), "palette.themes[0].name: expected a string, found a number at line 3, column 32");

  // A wrong outermost value has no path to name, and its message carries no position either.
  const auto not_object = parse_settings("[]");
  ASSERT_FALSE(not_object.has_value());
  EXPECT_EQ(not_object.error(), "expected the settings object, found an array");

  // An already parsed value has no source text, so this message names the key but no line or
  // column.
  const auto from_value = settings_from_json_value(Json{{"zoom", "big"}});
  ASSERT_FALSE(from_value.has_value());
  EXPECT_EQ(from_value.error(), "zoom: expected a number, found a string");
  EXPECT_FALSE(settings_from_json_value(Json(42)).has_value());
}

TEST(SettingsFile, SpellcheckReadsLeniently) {
  // A bare false is a short form of the record: checking is off and the other members keep their
  // defaults.
  const auto off = read_member("spellcheck", "false").spellcheck;
  EXPECT_EQ(off, (SpellcheckSettings{false, std::nullopt, {}}));
  EXPECT_EQ(read_member("spellcheck", "null").spellcheck, SpellcheckSettings{});

  // Each bad member is handled by itself: "yes" leaves enabled at true, the 5 is dropped from the
  // list while "en-US" stays, a number for words gives an empty list, and "x" is ignored.
  const auto mixed = read_member("spellcheck", R"({"enabled": "yes", "languages": ["en-US", 5], "words": 3, "x": 1})");
  EXPECT_EQ(mixed.spellcheck, (SpellcheckSettings{true, std::vector<std::string>{"en-US"}, {}}));

  // Other types fail the read with one fixed message that has no path prefix and no position; even
  // a bare true inside an array is refused.
  for (const char* value : {R"("on")", "1", "[true]"}) {
    const auto read = parse_settings(fmt::format(R"({{"spellcheck": {}}})", value));
    ASSERT_FALSE(read.has_value()) << value;
    EXPECT_EQ(read.error(), "spellcheck must be true, false, or an object");
  }
}

TEST(SettingsFile, NestedRecordsDropUnknownMembersAndTakeDefaults) {
  // The missing location becomes "ask". An unknown member inside a nested record is lost on
  // writing, whereas an unknown top-level key is kept.
  const auto sheet = read_member("newSheet", R"({"folder": "/x", "mine": [1]})");
  EXPECT_EQ(sheet.new_sheet, (NewSheetSettings{"ask", "/x"}));
  EXPECT_THAT(write_settings_json(sheet), ::testing::Not(HasSubstr("mine")));

  const auto colors = read_member("colors", R"({"links": "blue", "other": 5, "code": null})");
  EXPECT_EQ(colors.colors, (ColorChoices{.links = "blue"}));
  const std::string written = write_settings_json(colors);
  EXPECT_THAT(written, HasSubstr("\"links\": \"blue\",\n    \"headings\": null,"));
  EXPECT_THAT(written, ::testing::Not(HasSubstr("other")));

  // An empty object is a palette with two empty lists, distinct from null, and it is written back
  // as such.
  const auto empty_palette = read_member("palette", "{}");
  EXPECT_EQ(empty_palette.palette, Palette{});
  EXPECT_THAT(write_settings_json(empty_palette),
              HasSubstr("\"palette\": {\n    \"themes\": [],\n    \"colors\": []\n  },"));

  const auto theme = read_member("palette", R"({"themes": [{"name": "blatt", "dark": {"accent": "#000000"}}]})");
  ASSERT_TRUE(theme.palette.has_value());
  // The theme gave only its dark side, so the light one holds default colours, which are written
  // below as empty strings instead of being left out.
  EXPECT_EQ(theme.palette->themes.at(0).light, ChromeColors{});
  EXPECT_EQ(theme.palette->themes.at(0).dark.accent, "#000000");
  EXPECT_THAT(write_settings_json(theme), HasSubstr(R"("light": {
          "surface": "",
          "strip": "",
          "stripHover": "",
          "text": "",
          "textMuted": "",
          "border": "",
          "accent": ""
        },)"));
}

TEST(SettingsFile, RepeatedKeysFailWhereTheRecordKnowsThem) {
  // A repeated key is refused even when both values are equal or null, at the top level as well as
  // inside window, newSheet, colors and the palette's lists.
  const std::vector<std::string_view> refused{
      R"({"theme": "dark", "theme": "dark"})",
      R"({"agentPermissions": null, "agentPermissions": null})",
      R"({"window": {"left": 1, "left": 1}})",
      R"({"newSheet": {"folder": null, "folder": null}})",
      R"({"colors": {"links": null, "links": null}})",
      R"({"palette": {"themes": [], "themes": []}})",
      R"({"palette": {"themes": [{"name": "a", "name": "a"}]}})",
      R"({"palette": {"colors": [{"dark": "", "dark": ""}]}})",
      R"({"palette": {"themes": [{"light": {"text": "", "text": ""}}]}})",
  };
  for (const auto text : refused) {
    const auto read = parse_settings(text);
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_THAT(read.error(), HasSubstr("duplicate key")) << text;
  }
  // Unknown keys, and keys inside the maps, may repeat: the later value wins.
  const auto allowed = read_ok(R"({"x": 1, "x": 2, "keymap": {"bold": "a", "bold": null},
    "window": {"extra": 1, "extra": 2}, "spellcheck": {"words": [], "words": ["w"]}})");
  EXPECT_EQ(allowed.other_keys, (Json{{"x", 2}}));
  EXPECT_EQ(allowed.keymap, (Json{{"bold", nullptr}}));
  EXPECT_EQ(allowed.spellcheck.words, std::vector<std::string>{"w"});
}

TEST(SettingsFile, RefusesTextThatIsNotOneObject) {
  // The texts include a byte order mark, content after the object, blank input, a trailing comma
  // and a comment. For the nesting case the outer object counts as one level, so 128 arrays make
  // 129.
  const std::vector<std::string> refused{
      "\xEF\xBB\xBF{}",
      "{} {}",
      "{}x",
      "",
      "   ",
      "{\"a\": 1,}",
      "{/* c */}",
      R"({"x": )" + std::string(128, '[') + std::string(128, ']') + "}",  // 129 levels deep
      "{\"theme\": \"\xFF\"}",                                            // not UTF-8
      R"({"zoom": 1e99999})",                                             // out of range
  };
  for (const auto& text : refused) EXPECT_FALSE(parse_settings(text).has_value()) << text;
  // Whitespace around the object is accepted, so the failures above come from the other
  // characters.
  EXPECT_TRUE(parse_settings(" \t\r\n{}\n ").has_value());
  // The deepest text that still reads: 127 arrays plus the outer object make 128 levels.
  EXPECT_TRUE(parse_settings(R"({"x": )" + std::string(127, '[') + std::string(127, ']') + "}").has_value());
}

TEST(SettingsFile, EveryCutOfAFileIsAnErrorValue) {
  AppSettings s;
  // The sample mixes nested records, lists, numbers, strings and null, so that cuts fall inside
  // many kinds of token.
  s.palette = Palette{{{"blatt", "B", {}, {}}}, {}};
  s.window = WindowPlacement{};
  s.other_keys = Json{{"n", Json::array({1.5, "x", nullptr})}};
  const std::string text = write_settings_json(s);
  // Stops one short of the full text. This relies on the writer ending with the closing brace:
  // after a final line break, the longest cut would still be a complete object and would read
  // without error.
  for (std::size_t length = 0; length < text.size(); ++length) {
    const auto read = parse_settings(std::string_view(text).substr(0, length));
    EXPECT_FALSE(read.has_value()) << length;
  }
  // The uncut text must read back to the same record, which shows that the failures came from
  // cutting and not from the sample.
  EXPECT_EQ(read_ok(text), s);
}

}  // namespace
}  // namespace tv
