/*
 * Checks that strict parsing keeps the key order and refuses damaged or ambiguous text, with the
 * exact message where the parser's own checks produce it.
 */
#include "core/strict_json.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

// A depth of 3 gives "[[[]]]".
std::string nested(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

TEST(StrictJson, ReadsOneValueAndKeepsKeyOrder) {
  auto value = parse_json_strict(" {\"b\":1,\"a\":[{\"b\":2}],\"c\":{\"a\":3}} \n");
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(value->dump(), R"({"b":1,"a":[{"b":2}],"c":{"a":3}})");
  EXPECT_TRUE(parse_json_strict(nested(128)));
}

TEST(StrictJson, RefusesWhatALenientReaderWouldHalfRead) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Equal keys clash only within one object: in the fourth case the inner "a" is accepted, and the
  // second outer "a" is refused.
  const Case cases[] = {
      {"\xEF\xBB\xBF{}", "the text begins with a byte-order mark"},
      {R"({"a":1,"a":2})", "duplicate key \"a\""},
      {R"({"a":{"x":1},"b":[{"y":1,"y":2}]})", "duplicate key \"y\""},
      {R"({"a":[{"a":1}],"a":2})", "duplicate key \"a\""},
      {nested(129), "the value nests deeper than 128 levels"},
  };
  for (const auto& c : cases) {
    auto value = parse_json_strict(c.text);
    ASSERT_FALSE(value) << c.text;
    EXPECT_EQ(value.error(), c.message);
  }
  // These faults are left to the JSON library, so its wording is not compared.
  for (const char* text : {"{} {}", "{}x", "", "{", "\"\\ud800\"", "\"\xFF\""}) {
    EXPECT_FALSE(parse_json_strict(text)) << text;
  }
}

}  // namespace
}  // namespace tv
