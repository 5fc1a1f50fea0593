/*
 * Compares json_text byte for byte with the JSON library's own dump, so the expected text is
 * computed and not written out. The tests build values from fixed lists or from a random generator
 * and pass them to expect_library_bytes, which tries one compact and three pretty indents and then
 * the escaped compact form. That last form is derived from the library's compact dump by a plain
 * byte loop.
 */
#include "tvine/mcp/json_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tv::mcp {
namespace {

// What the library writes, and the answer line's escape of the line separators over all of it.
std::string library_text(const Json& value, int indent) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::string library_line_text(const Json& value) {
  const std::string compact = library_text(value, -1);
  std::string line;
  for (std::size_t i = 0; i < compact.size(); ++i) {
    // The search may run over the whole dump and not only over its strings, because outside
    // strings JSON has only ASCII bytes. U+2028 is E2 80 A8 and U+2029 ends in A9; the near
    // relative E2 80 A7 fails the last test and is copied as it is.
    if (compact[i] == '\xE2' && i + 2 < compact.size() && compact[i + 1] == '\x80' &&
        (compact[i + 2] == '\xA8' || compact[i + 2] == '\xA9')) {
      line += compact[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // Passes two bytes here and the third with the loop's own step.
      i += 2;
      continue;
    }
    line.push_back(compact[i]);
  }
  return line;
}

void expect_library_bytes(const Json& value, const std::string& what) {
  for (const int indent : {-1, 0, 2, 4}) {
    EXPECT_EQ(json_text(value, indent), library_text(value, indent)) << what << ", indent " << indent;
  }
  EXPECT_EQ(json_text(value, -1, LineSeparators::Escaped), library_line_text(value)) << what;
}

// Pieces of strings that every escape rule meets: controls, the quote and backslash, DEL, the
// line separators and their near relatives, multi-byte characters, and sequences that are not
// UTF-8 (a lone continuation byte, a cut sequence, an overlong form, a surrogate, past U+10FFFF).
const std::vector<std::string> pieces = {
    "a", "plain words ", "\"", "\\", "/", "\b", "\f", "\n", "\r", "\t", std::string(1, '\0'), "\x01", "\x1f",
    "\x7f", "é", "€", "😀", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xA7", "\xE2\x80\xAA", "\xE2\x82\xAC", "\xE2",
    "\xE2\x80", "\x80", "\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\\u2028",
};

TEST(JsonText, WritesWhatTheLibraryWritesForEachPieceOfAString) {
  for (const std::string& piece : pieces) {
    // The label is dumped as ASCII only, so a failing piece with control or broken bytes can still
    // be read in the message.
    expect_library_bytes(Json(piece), "the string " + Json(piece).dump(-1, ' ', true, Json::error_handler_t::replace));
    expect_library_bytes(Json{{piece, piece}}, "a key");
  }
}

TEST(JsonText, WritesWhatTheLibraryWritesForEveryKindOfValueAndNesting) {
  const std::vector<std::pair<std::string, Json>> cases = {
      {"null", nullptr},
      {"literals", Json::array({true, false, nullptr})},
      {"numbers", Json::array({0, -1, 18446744073709551615ULL, -9223372036854775807LL - 1, 0.1, -0.0, 1e300, 2.5})},
      {"empty containers", Json{{"o", Json::object()}, {"a", Json::array()}, {"s", ""}}},
      {"nested", Json::parse(R"({"tabId":"t1","text":"# Title\n\n\"q\"","selection":{"anchor":{"line":1,)"
                             R"("column":1}},"dirty":false,"list":[[],[{}],[1,[2,[3]]]]})")},
      {"order kept", Json::parse(R"({"z":1,"a":2,"m":{"y":1,"b":2}})")},
      {"a result", Json{{"content", Json::array({Json{{"type", "text"}, {"text", "{\n  \"a\": 1\n}"}}})},
                        {"isError", false}}},
  };
  for (const auto& [what, value] : cases) expect_library_bytes(value, what);
}

TEST(JsonText, WritesWhatTheLibraryWritesForRandomValues) {
  std::mt19937 random(20261227);
  // Gives 0 to count - 1. The count must be at least 1, since 0 - 1 wraps round to the largest
  // size.
  const auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
  const auto text = [&] {
    std::string made;
    for (std::size_t n = pick(12); n > 0; --n) made += pieces[pick(pieces.size())];
    return made;
  };
  std::function<Json(int)> value = [&](int depth) -> Json {
    // Depths 0 to 3 may choose a container; from depth 4 on only the three plain kinds are left,
    // which ends the recursion.
    switch (depth > 3 ? pick(3) : pick(5)) {
      case 0: return text();
      // The generator gives 0 to 4294967295, so the result runs from -2147483648 to 2147483647 and
      // covers both signs.
      case 1: return static_cast<std::int64_t>(random()) - (1LL << 31);
      case 2: return pick(2) == 0;
      case 3: {
        Json object = Json::object();
        // Equal keys overwrite each other, so the object can have fewer members than drawn.
        for (std::size_t n = pick(4); n > 0; --n) object[text()] = value(depth + 1);
        return object;
      }
      default: {
        Json array = Json::array();
        for (std::size_t n = pick(4); n > 0; --n) array.push_back(value(depth + 1));
        return array;
      }
    }
  };
  for (int round = 0; round < 2000; ++round) expect_library_bytes(value(0), "round " + std::to_string(round));
  // Long texts, whose plain stretches are passed over a word at a time.
  for (int round = 0; round < 50; ++round) {
    std::string long_text;
    for (std::size_t n = 20 + pick(200); n > 0; --n) long_text += pick(4) == 0 ? pieces[pick(pieces.size())] : "plain";
    expect_library_bytes(Json{{"text", long_text}}, "long text " + std::to_string(round));
  }
}

}  // namespace
}  // namespace tv::mcp
