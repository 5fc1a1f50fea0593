/*
 * Feeds short JSON texts to the strict reader and compares the resulting value, error text,
 * recorded positions and number texts with literals worked out by hand. The tests share no state:
 * each builds its own text and options, so they can run in any order. Most go through
 * `parse_strict_json` with one option at a time, while the last two use the simpler
 * `parse_json_strict`. Values are compared as dumped text where member order matters, and number
 * texts make a round trip from the reader into `dump_with_number_texts`. Columns count bytes from
 * 1, so changing a literal, even by one space, means recounting the expected column.
 */
#include "core/base/strict_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

namespace tv {
namespace {

using ::testing::HasSubstr;

// The text has twice `depth` bytes and no white space, so the bracket that opens level n stands at
// column n: with 129 levels, the first one too deep is at column 129.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(StrictJson, ReadsOneValueKeepingMemberOrder) {
  const auto read = parse_strict_json(" {\"b\": 1, \"a\": [true, null, 2.5, -3, \"x\"], \"c\": {}}\n");
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->value.dump(), R"({"b":1,"a":[true,null,2.5,-3,"x"],"c":{}})");
  // The library stores a number without a minus sign as unsigned and -3 as signed; the dump above
  // prints both alike, so the kinds are checked separately.
  EXPECT_TRUE(read->value["b"].is_number_unsigned());
  EXPECT_TRUE(read->value["a"][3].is_number_integer());
}

TEST(StrictJson, RefusesWhatTheLibraryWouldLetThrough) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases{
      {"\xEF\xBB\xBF{}", "the text begins with a byte-order mark"},
      {nested_arrays(129), "the value nests deeper than 128 levels at line 1, column 129"},
      {"{\"a\": 1,\n \"a\": 2}", "duplicate key \"a\" at line 2, column 4"},
      // The library takes a NUL byte for the end of the text and would ignore all that follows.
      {std::string("{\"a\": 1}\n\0{\"b\"", 14), "a NUL byte at line 2, column 1"},
      {std::string("1\0", 2), "a NUL byte at line 1, column 2"},
  };
  for (const auto& c : cases) {
    const auto read = parse_strict_json(c.text, {.duplicate_fails = every_duplicate_fails});
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error(), c.message);
  }
  EXPECT_TRUE(parse_strict_json(nested_arrays(128)).has_value()) << "128 levels are allowed";
}

TEST(StrictJson, ReportsSyntaxErrorsWithTheParsersPosition) {
  struct Case {
    std::string text;
    std::string where;
  };
  // The end of the text counts as one more byte read: the empty text fails at column 1, and `[1,
  // 2`, which has five bytes, at column 6.
  const std::vector<Case> cases{
      {"", "line 1, column 1"},
      {"{} {}", "line 1, column 4"},
      {"{\n  \"a\": 1,\n}", "line 3, column 1"},  // trailing comma
      {"{\n  // note\n}", "line 2, column 3"},    // comment
      {"[1, 2", "line 1, column 6"},
  };
  for (const auto& c : cases) {
    const auto read = parse_strict_json(c.text);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_THAT(read.error(), HasSubstr(c.where)) << c.text;
    EXPECT_THAT(read.error(), ::testing::Not(HasSubstr("json.exception"))) << read.error();
  }
}

TEST(StrictJson, RepeatedKeyKeepsFirstPlaceAndLaterValueUnlessTheRuleRefusesIt) {
  const std::string text = R"({"keep": 1, "other": 0, "keep": {"x": [1]}, "deny": 1, "inner": {"deny": 1, "deny": 2}})";
  // Only a repeated top-level "deny" fails; the same key deeper down is allowed.
  const auto rule = [](std::span<const JsonPathStep> path, std::string_view key) {
    // The path leads to the object that holds the key and leaves the key itself out, so an empty
    // path means the root object.
    return path.empty() && key == "deny";
  };
  const auto read = parse_strict_json(text, {.duplicate_fails = rule});
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->value.dump(), R"({"keep":{"x":[1]},"other":0,"deny":1,"inner":{"deny":2}})");

  const auto refused = parse_strict_json(R"({"deny": 1, "deny": 1})", {.duplicate_fails = rule});
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error(), HasSubstr("duplicate key \"deny\""));
}

// Objects of many members are looked up through an index of their keys; the outcome is the
// same as for small ones: a repeated key found wherever it stands, first place and later value.
TEST(StrictJson, RepeatedKeysAreFoundInObjectsOfAnySize) {
  for (const int members : {3, 40, 5000}) {
    SCOPED_TRACE(members);
    std::string text = "{";
    Json expected = Json::object();
    for (int i = 0; i < members; ++i) {
      text += fmt::format("\"k{}\": {}, ", i, i);
      expected[fmt::format("k{}", i)] = i;
    }
    // The repeated key comes from the middle, with members before and after it; for 3 members it
    // is `k1`.
    const std::string repeated = fmt::format("k{}", members / 2);
    // The object under "last" holds the same key once more, which is no repeat because it is
    // another object. Strict reading must therefore fail at the outer key and nowhere else.
    text += fmt::format("\"{}\": \"again\", \"last\": {{\"{}\": 1}}}}", repeated, repeated);
    expected[repeated] = "again";
    expected["last"] = Json{{repeated, 1}};

    const auto kept = parse_strict_json(text);
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(kept->value.dump(), expected.dump());

    const auto refused = parse_json_strict(text);
    ASSERT_FALSE(refused.has_value());
    // `find` gives the offset, from 0, of the quote before `again`; the key's closing quote is
    // three bytes earlier, and counting from 1 adds one back. With 3 members the offset is 34 and
    // the column 32.
    EXPECT_EQ(refused.error(),
              fmt::format("duplicate key \"{}\" at line 1, column {}", repeated, text.find("\"again\"") - 2));
  }
}

TEST(StrictJson, KeepsTheTextsOfNumbersThatTheWriterWouldChange) {
  // Left out of the expected texts are numbers the library writes back unchanged: -0.0 keeps its
  // sign as a double, and 12345678901234567890 still fits 64 unsigned bits. The repeated "e" and
  // "f" check that replacing a value drops the texts at its pointer and below it, here `/e` and
  // `/f/g`.
  const std::string text =
      R"({"a":[1.10,1e2,-0,0,-0.0,123456789012345678901,1.0,12345678901234567890,2.5,-7],"b":{"c":1E+2,"d":-0},)"
      R"("e":0.50,"e":3,"f":{"g":1.50},"f":{"h":1}})";
  const auto read = parse_strict_json(text, {.keep_number_texts = true});
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->number_texts, (NumberTexts{{"/a/0", "1.10"},
                                             {"/a/1", "1e2"},
                                             {"/a/2", "-0"},
                                             {"/a/5", "123456789012345678901"},
                                             {"/b/c", "1E+2"},
                                             {"/b/d", "-0"}}))
      << "a repeated key takes the texts of its earlier value with it";
  EXPECT_EQ(dump_with_number_texts(read->value, -1, read->number_texts),
            R"({"a":[1.10,1e2,-0,0,-0.0,123456789012345678901,1.0,12345678901234567890,2.5,-7],"b":{"c":1E+2,"d":-0},)"
            R"("e":3,"f":{"h":1}})");
  EXPECT_TRUE(parse_strict_json(text).value().number_texts.empty()) << "only when asked for";

  // A number changed since it was read is written as the writer writes it.
  Json changed = read->value;
  changed["a"][0] = 3.5;
  // Equal in amount to the kept `1e2`, but now an integer instead of a double, so the old text
  // must not come back. The 0.0 put in place of `-0` below is the same kind of case.
  changed["a"][1] = 100;
  changed["b"]["d"] = 0.0;
  EXPECT_EQ(dump_with_number_texts(changed, -1, read->number_texts),
            R"({"a":[3.5,100,-0,0,-0.0,123456789012345678901,1.0,12345678901234567890,2.5,-7],"b":{"c":1E+2,"d":0.0},)"
            R"("e":3,"f":{"h":1}})");

  // A negative zero at the very end of the text, where nothing follows it.
  const auto alone = parse_strict_json(" -0", {.keep_number_texts = true});
  ASSERT_TRUE(alone.has_value()) << alone.error();
  EXPECT_EQ(dump_with_number_texts(alone->value, 2, alone->number_texts), "-0");
}

TEST(StrictJson, WritesAsTheLibraryDoesWhereNoNumberTextIsKept) {
  const Json value = Json::parse(
      R"({"s":"\"q\"\n\u00e4\u0001","e":{},"l":[],"n":[1,-2,3.25,null,true,{"x":[[]]}],"k\/~":{"a":{"b":[1]}}})");
  // A text kept for no number that exists makes the writer do the work itself.
  const NumberTexts elsewhere{{"/none", "1.10"}, {"/s", "2"}};
  // -1 writes everything on one line, while 0 breaks lines without indenting them. The text kept
  // for `/s` points at a string, so a matching pointer alone must not replace a value.
  for (const int indent : {-1, 0, 2, 4}) {
    SCOPED_TRACE(indent);
    EXPECT_EQ(dump_with_number_texts(value, indent, elsewhere), value.dump(indent));
  }
  // A plain `dump()` throws on a byte that is not UTF-8; here it comes out as the replacement
  // character.
  EXPECT_EQ(dump_with_number_texts(Json("\xFF"), 2, elsewhere), "\"\uFFFD\"");
}

TEST(StrictJson, RuleSeesThePathOfTheObjectHoldingTheKey) {
  JsonPath seen;
  const auto rule = [&](std::span<const JsonPathStep> path, std::string_view) {
    // The span is only a view, so the steps are copied to be looked at after the read has ended.
    seen.assign(path.begin(), path.end());
    return true;
  };
  const auto read = parse_strict_json(R"({"a": [0, {"b": {"c": 1, "c": 2}}]})", {.duplicate_fails = rule});
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(json_pointer(seen), "/a/1/b");
  EXPECT_EQ(json_path_text(seen), "a[1].b");
}

TEST(StrictJson, RecordsWhereMembersAndElementsStand) {
  const auto read = parse_strict_json("{\n  \"a/b\": [\n    7,\n    {\"c~\": 1}\n  ]\n}", {.record_positions = true});
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->position_of(JsonPath{std::string("a/b")}), (TextPosition{2, 7}));
  EXPECT_EQ(read->positions.at("/a~1b/1"), (TextPosition{4, 5}));
  EXPECT_EQ(read->positions.at("/a~1b/1/c~0"), (TextPosition{4, 9}));
  EXPECT_FALSE(read->position_of(JsonPath{std::string("zzz")}).has_value());
}

TEST(StrictJson, ReadsOneValueAndKeepsKeyOrder) {
  auto value = parse_json_strict(" {\"b\":1,\"a\":[{\"b\":2}],\"c\":{\"a\":3}} \n");
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(value->dump(), R"({"b":1,"a":[{"b":2}],"c":{"a":3}})");
  EXPECT_TRUE(parse_json_strict(nested_arrays(128)));
}

TEST(StrictJson, RefusesEveryRepeatedKeyThroughTheSimpleEntry) {
  struct Case {
    std::string text;
    std::string message;
  };
  // In the fourth text the inner "a" belongs to another object, so the fault is the outer one,
  // whose closing quote is byte 18.
  const Case cases[] = {
      {"\xEF\xBB\xBF{}", "the text begins with a byte-order mark"},
      {R"({"a":1,"a":2})", "duplicate key \"a\" at line 1, column 10"},
      {R"({"a":{"x":1},"b":[{"y":1,"y":2}]})", "duplicate key \"y\" at line 1, column 28"},
      {R"({"a":[{"a":1}],"a":2})", "duplicate key \"a\" at line 1, column 18"},
      {nested_arrays(129), "the value nests deeper than 128 levels at line 1, column 129"},
  };
  for (const auto& c : cases) {
    auto value = parse_json_strict(c.text);
    ASSERT_FALSE(value) << c.text;
    EXPECT_EQ(value.error(), c.message);
  }
  // Here only the refusal is checked, not its wording. The last two are strings holding half a
  // surrogate pair and a byte that cannot occur in UTF-8.
  for (const char* text : {"{} {}", "{}x", "", "{", "\"\\ud800\"", "\"\xFF\""}) {
    EXPECT_FALSE(parse_json_strict(text)) << text;
  }
}

}  // namespace
}  // namespace tv
