#include "core/i18n/translation_table.h"

#include <map>
#include <regex>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tv {
namespace {

using nlohmann::ordered_json;

constexpr std::string_view nbsp = "\u00a0";

TEST(FillPlaceholders, FollowsTheBraceRules) {
  struct Case {
    std::string_view text;
    std::vector<TextArgument> arguments;
    std::string_view expected;
  };
  const std::vector<Case> cases{
      {"Heading {n}", {{"n", "3"}}, "Heading 3"},
      {"no braces at all", {{"n", "3"}}, "no braces at all"},
      {"{path}\n{error}\n\nSave it?", {{"path", "/a.md"}, {"error", "Disk full"}}, "/a.md\nDisk full\n\nSave it?"},
      // Repeated names get the value each time; of two arguments with one name the first counts.
      {"{a} and {a}", {{"a", "x"}}, "x and x"},
      {"{a}", {{"a", "first"}, {"a", "second"}}, "first"},
      // The empty name is filled only by the argument with the empty name.
      {"{} is not on disk.", {{"", "/tmp/x"}}, "/tmp/x is not on disk."},
      {"{} is not on disk.", {{"name", "x"}}, "{} is not on disk."},
      // Without an argument of its name a placeholder stays, braces included.
      {"Hello {name}, {other}!", {{"name", "Ada"}}, "Hello Ada, {other}!"},
      {"Hello {name}", {}, "Hello {name}"},
      // Unclosed and lone braces are copied.
      {"a {b", {{"b", "x"}}, "a {b"},
      {"{", {}, "{"},
      {"a } b {c}", {{"c", "x"}}, "a } b x"},
      {"}{c}{", {{"c", "x"}}, "}x{"},
      // A name holding anything but ASCII letters, digits and "_" is no placeholder; the name
      // runs from a "{" to the next "}", so a second "{" inside spoils the whole pair.
      {"{a b} {c}", {{"a b", "no"}, {"c", "x"}}, "{a b} x"},
      {"{a {b} {b}", {{"b", "x"}}, "{a {b} x"},
      {"{ä} {file_name} {keys2} {undoKey}",
       {{"ä", "no"}, {"file_name", "f"}, {"keys2", "k"}, {"undoKey", "u"}},
       "{ä} f k u"},
      {"{a-b}", {{"a-b", "no"}}, "{a-b}"},
      // A value is never scanned again, so a placeholder inside it stays literal.
      {"{a}{b}", {{"a", "{b}"}, {"b", "x"}}, "{b}x"},
      {"{a}", {{"a", "{"}}, "{"},
      // Non-ASCII text and no-break spaces pass through untouched.
      {"{name} ist {size}\u00a0MB groß.", {{"name", "ä.md"}, {"size", "51"}}, "ä.md ist 51\u00a0MB groß."},
      {"", {{"a", "x"}}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fill_placeholders(c.text, c.arguments), c.expected) << c.text;
  }
}

TEST(TranslationTable, ReadsOnlyStringMembersOfAnObject) {
  const auto table = TranslationTable::parse(R"({
    "@comment": "not a text",
    "a.b": "first",
    "a.number": 3,
    "a.object": {"x": "y"},
    "a.null": null,
    "a.b": "second",
    "a.c": ""
  })");
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.find("a.b"), "second");
  EXPECT_EQ(table.find("a.c"), "");
  EXPECT_EQ(table.find("@comment"), std::nullopt);
  EXPECT_EQ(table.find("a.number"), std::nullopt);
  EXPECT_EQ(table.find("a.missing"), std::nullopt);
}

TEST(TranslationTable, AnythingButAnObjectIsAnEmptyTable) {
  for (const std::string_view text : {"", "not json", "[\"a\", \"b\"]", "\"a\"", "42", "null", "{\"a\": \"b\""}) {
    EXPECT_EQ(TranslationTable::parse(text).size(), 0u) << text;
  }
}

TEST(TranslationTable, StoredKeyIsTheTablesOwnCopy) {
  const auto table = TranslationTable::parse(R"({"x.y": "text"})");
  const std::string key = "x.y";
  const auto stored = table.stored_key(key);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, "x.y");
  EXPECT_NE(stored->data(), key.data());
  EXPECT_EQ(table.stored_key("x.z"), std::nullopt);
}

// The shipped files themselves: what a hand edit of them could break.
class ShippedTables : public ::testing::Test {
 protected:
  const ordered_json english = ordered_json::parse(english_table_json());
  const ordered_json german = ordered_json::parse(german_table_json());
};

TEST_F(ShippedTables, HoldTheSameSortedKeysWithStringValues) {
  ASSERT_TRUE(english.is_object());
  ASSERT_TRUE(german.is_object());
  std::vector<std::string> english_keys;
  std::vector<std::string> german_keys;
  for (const auto& [key, value] : english.items()) {
    english_keys.push_back(key);
    EXPECT_TRUE(value.is_string()) << key;
  }
  for (const auto& [key, value] : german.items()) {
    german_keys.push_back(key);
    EXPECT_TRUE(value.is_string()) << key;
  }
  EXPECT_EQ(english_keys, german_keys);
  EXPECT_TRUE(std::ranges::is_sorted(english_keys));
  EXPECT_EQ(std::ranges::adjacent_find(english_keys), english_keys.end()) << "a key appears twice";
  EXPECT_GE(english_keys.size(), 719u);
  EXPECT_EQ(english_table().size(), english_keys.size());

  // Lowercase dotted words: family, group and name, or family and name for `keys`.
  const std::regex key_syntax("[a-z]+(\\.[a-z0-9_]+){1,3}");
  for (const auto& key : english_keys) {
    EXPECT_TRUE(std::regex_match(key, key_syntax)) << key;
  }
}

TEST_F(ShippedTables, GermanTextsUseExactlyThePlaceholdersOfTheEnglishOnes) {
  const std::regex placeholder("\\{([A-Za-z0-9_]*)\\}");
  const auto placeholders = [&](const std::string& text) {
    std::map<std::string, int> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it) {
      ++names[(*it)[1].str()];
    }
    return names;
  };
  for (const auto& [key, value] : english.items()) {
    if (!german.contains(key) || !german[key].is_string()) continue;  // reported by the test above
    EXPECT_EQ(placeholders(value.get<std::string>()), placeholders(german[key].get<std::string>())) << key;
    EXPECT_FALSE(german[key].get<std::string>().empty()) << key;
  }
}

TEST_F(ShippedTables, ArePrettyPrintedOneMemberPerLine) {
  // The files are data shared with the page; keeping them in the one printed form keeps their
  // diffs readable and lets a tool rewrite them without noise.
  EXPECT_EQ(english_table_json(), english.dump(2) + "\n");
  EXPECT_EQ(german_table_json(), german.dump(2) + "\n");
}

TEST_F(ShippedTables, MarkedTextsHoldNoBreakSpaces) {
  const auto mb = english_table().find("native.shell.x_is_y_mb");
  ASSERT_TRUE(mb);
  EXPECT_EQ(*mb, "{name} is {size}\u00a0MB. Tessaravine opens files up to 50\u00a0MB.");

  const auto characters = english_table().find("native.rename.file_names_cannot_contain");
  ASSERT_TRUE(characters);
  // An ordinary space after "contain", so a narrow dialog may break before the list, and no-break
  // spaces inside the list, so the characters stay together on one line.
  std::string expected = "File names cannot contain \\";
  for (const char c : std::string_view("/:*?\"<>|")) {
    expected += nbsp;
    expected += c;
  }
  EXPECT_EQ(*characters, expected);
}

}  // namespace
}  // namespace tv
