/*
 * Checks the settings parsers at the edges of what they accept, and compares their error sentences
 * word for word, so a changed wording fails here too. Most refusals go through one helper that
 * turns a result into text, and longer lists of bad values run in loops that print the failing
 * value. The tests share only constants, so each can run alone.
 */
#include "core/settings/settings_checks.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

// The two zoom sentences differ, so a test also shows which check refused the value: this one is
// for a number out of range, the next for a value that is no usable number.
const std::string zoom_range = "Parameter zoom must be from 0.5 to 2.0 (50 % to 200 %).";
const std::string zoom_number = "Parameter zoom must be a number from 0.5 to 2.0.";
const std::string width_text =
    "Parameter contentWidth must be a number of pixels (400 or more), or null for full width.";
// The numbers are spelled out instead of joined from flash_second_values, so a change to that
// array shows up as a failure here.
const std::string flash_text =
    "Parameter flashSeconds must be one of 0, 1, 2, 3, 5 (seconds of the highlight on agent changes, and 0 is off).";

// Reading error() of a result that holds a value is undefined, so an accepted value gives a marker
// text instead. The marker equals none of the expected sentences, and a wrongly accepted value
// then shows up as an ordinary mismatch.
template <class T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? std::string("(accepted)") : result.error();
}

TEST(SettingsChecks, Numbers) {
  // Half of the slack beyond the upper end: accepted, and handed back as it came, not pulled to
  // 2.0.
  EXPECT_EQ(parse_zoom_param(Json(2.0000000005)), 2.0000000005);
  EXPECT_EQ(parse_zoom_param(Json(0.4999999995)), 0.4999999995);
  EXPECT_EQ(parse_zoom_param(Json(1)), 1.0);
  EXPECT_EQ(error_of(parse_zoom_param(Json(2.01))), zoom_range);
  // A negative number is still a number, so it gets the range sentence; "1.5" in quotes gets the
  // other one.
  EXPECT_EQ(error_of(parse_zoom_param(Json(-1))), zoom_range);
  EXPECT_EQ(error_of(parse_zoom_param(Json("1.5"))), zoom_number);
  EXPECT_EQ(error_of(parse_zoom_param(Json(nullptr))), zoom_number);

  // value() takes off the outer layer, leaving the optional to compare. If the parser had refused
  // the input, it would throw and fail the test.
  EXPECT_EQ(parse_content_width_param(Json(400)).value(), std::optional<double>(400));
  EXPECT_EQ(parse_content_width_param(Json(nullptr)).value(), std::optional<double>());
  // 399.9 lies just below the limit; true shows that a boolean does not count as a number.
  for (const Json& bad : {Json(399.9), Json("800"), Json(true), Json::object()}) {
    EXPECT_EQ(error_of(parse_content_width_param(bad)), width_text) << bad.dump();
  }

  // 0 is the value that a test for truth instead of presence would lose.
  EXPECT_EQ(parse_flash_seconds_param(Json(0)), 0);
  EXPECT_EQ(parse_flash_seconds_param(Json(2.0)), 2);
  EXPECT_EQ(parse_flash_seconds_param(Json(5)), 5);
  // 4 is whole but not in the list, and 2.5 lies between two allowed values.
  for (const Json& bad : {Json(4), Json(2.5), Json(-1), Json(true), Json("3"), Json(nullptr)}) {
    EXPECT_EQ(error_of(parse_flash_seconds_param(bad)), flash_text) << bad.dump();
  }
}

TEST(SettingsChecks, Booleans) {
  // Holds a proper boolean, a null and a boolean in quotes; "systemTitleBar", asked for below, is
  // left out on purpose to stand for an absent key.
  const Json params{{"lineNumbers", true}, {"wordCount", nullptr}, {"renderHtml", "true"}};
  EXPECT_EQ(optional_bool_param(params, "lineNumbers").value(), std::optional<bool>(true));
  EXPECT_EQ(optional_bool_param(params, "systemTitleBar").value(), std::optional<bool>());
  EXPECT_EQ(error_of(optional_bool_param(params, "wordCount")), "Parameter wordCount must be true or false.");
  EXPECT_EQ(error_of(optional_bool_param(params, "renderHtml")), "Parameter renderHtml must be true or false.");
}

TEST(SettingsChecks, Colors) {
  // Both lists are in the order the error texts give them, so reordering the arrays breaks the
  // comparisons as well.
  const std::string elements = "links, headings, bold, italic, highlight, code, flash";
  const std::string names = "violet, blue, teal, green, amber, orange, red, pink, gray";
  const auto accepted = parse_colors_param(Json{{"links", "blue"}, {"code", nullptr}});
  // ASSERT ends the test here on a refusal, before the next line dereferences the result.
  ASSERT_TRUE(accepted.has_value());
  // "links" comes before "code", as in the input: the changes must keep the object's order, not a
  // sorted one.
  EXPECT_EQ(*accepted, (std::vector<ColorChange>{{"links", "blue"}, {"code", std::nullopt}}));
  EXPECT_TRUE(parse_colors_param(Json::object())->empty());

  struct Case {
    Json value;
    std::string error;
  };
  // The second case has a good entry before the bad one and still fails as a whole. The last has
  // two faults, and the earlier one, "bold", is the one reported.
  const std::vector<Case> cases{
      {Json("blue"), R"(Parameter colors must be an object, for example {"links":"blue"}.)"},
      {Json{{"links", "blue"}, {"quote", "red"}}, "Unknown color element \"quote\". Use " + elements + "."},
      {Json{{"links", false}}, "Color of links must be one of " + names + ", or null for the theme color."},
      {Json{{"bold", "Blue"}}, "Color of bold must be one of " + names + ", or null for the theme color."},
      {Json{{"bold", Json::array()}, {"nope", 1}},
       "Color of bold must be one of " + names + ", or null for the theme color."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(parse_colors_param(c.value)), c.error) << c.value.dump();
}

TEST(SettingsChecks, StringLists) {
  // The spaces around "en-US" are gone in the result.
  EXPECT_EQ(string_list_param(Json::array({" en-US ", "de"}), "spellcheck.languages"),
            (std::vector<std::string>{"en-US", "de"}));
  // An empty array is a valid, empty list; only its elements must not be blank.
  EXPECT_EQ(string_list_param(Json::array(), "spellcheck.words"), std::vector<std::string>{});
  EXPECT_EQ(error_of(string_list_param(Json(nullptr), "spellcheck.words")),
            "spellcheck.words must be an array of strings.");
  EXPECT_EQ(error_of(string_list_param(Json("en"), "spellcheck.languages")),
            "spellcheck.languages must be an array of strings.");
  // One bad element refuses the whole list, although "a" is fine.
  EXPECT_EQ(error_of(string_list_param(Json::array({"a", 1}), "spellcheck.words")),
            "spellcheck.words must hold non-empty strings.");
  // Refused only if trim also strips white space outside ASCII.
  EXPECT_EQ(error_of(string_list_param(Json::array({"a", "\xE3\x80\x80"}), "spellcheck.words")),
            "spellcheck.words must hold non-empty strings.")
      << "blank by Unicode white space";
}

TEST(SettingsChecks, NewSheet) {
  EXPECT_EQ(parse_new_sheet_param(Json{{"location", "ask"}}), (NewSheetChange{"ask", std::nullopt}));
  EXPECT_EQ(parse_new_sheet_param(Json{{"location", "fixedFolder"}, {"folder", "/srv/x"}}),
            (NewSheetChange{"fixedFolder", "/srv/x"}));
  // Neither field is required, so an empty object is accepted as a change of nothing.
  EXPECT_EQ(parse_new_sheet_param(Json::object()), NewSheetChange{});
  struct Case {
    Json value;
    std::string error;
  };
  const std::string location = "newSheet.location must be one of currentFolder, fixedFolder, ask.";
  const std::string folder = "newSheet.folder must be an absolute folder path.";
  // A field that is present with null is an error, unlike one left out. The empty folder fails
  // because it has no leading slash.
  const std::vector<Case> cases{
      {Json::array(), "Parameter newSheet must be an object with location and folder."},
      {Json{{"location", nullptr}}, location},
      {Json{{"location", "Ask"}}, location},
      {Json{{"folder", nullptr}}, folder},
      {Json{{"folder", "rel/dir"}}, folder},
      {Json{{"folder", ""}}, folder},
      {Json{{"folder", 1}, {"location", "x"}}, location},  // location is tested first
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(parse_new_sheet_param(c.value)), c.error) << c.value.dump();
}

TEST(SettingsChecks, SharedTests) {
  const std::vector<std::string> refused{"xx-YY", "fr"};
  const std::vector<std::string> supported{"de-DE", "en-US"};
  EXPECT_EQ(no_spell_checker_error(refused, supported),
            "This system has no spell checker for xx-YY, fr. Supported here: de-DE, en-US.");

  EXPECT_TRUE(checks_for_updates("notify"));
  EXPECT_TRUE(checks_for_updates("automatic"));
  EXPECT_FALSE(checks_for_updates("manual"));
  // The mode words are matched with their case.
  EXPECT_FALSE(checks_for_updates("Notify"));
  EXPECT_FALSE(checks_for_updates(std::nullopt));

  // "01.2.3" shows that leading zeros are allowed, and "1.0.0-rc-1" that a second dash belongs to
  // the suffix.
  for (const char* good : {"1.0.0", "10.20.30", "1.0.0-beta.2", "1.0.0+build-7", "01.2.3", "1.0.0-rc-1"}) {
    EXPECT_TRUE(is_version_string(good)) << good;
  }
  // "1.0.0-" has 6 bytes, and 6 + 58 = 64 is exactly the limit; the list below adds one more byte
  // to get 65.
  const std::string long_version = "1.0.0-" + std::string(58, 'a');
  EXPECT_TRUE(is_version_string(long_version)) << "64 bytes";
  // The vector type is written out because the list mixes literals with a std::string.
  // "1.0.0-rc+5" fails because "+" may start a suffix but not stand inside one.
  for (const std::string& bad : std::vector<std::string>{"1.0", "1.0.0.0", "v1.0.0", "1..0", "1.0.0-", "1.0.0-rc+5", "",
                                                         "1.0.0 ", "1.0.x", "1.0.0_x", long_version + "a"}) {
    EXPECT_FALSE(is_version_string(bad)) << bad;
  }
}

}  // namespace
}  // namespace tv
