#include "core/base/quick_json.h"

#include <gtest/gtest.h>

#include <string>

namespace tv {
namespace {

// The value a parser makes of a text, with its exact number types (dump() alone would hide a
// signed 0 read as unsigned or an integer read as a float), or its error.
template <class Parse>
std::string described(Parse parse, std::string_view text) {
  try {
    const Json value = parse(text);
    std::string types;
    const auto note = [&](const auto& self, const Json& v) -> void {
      types += std::to_string(static_cast<int>(v.type()));
      if (v.is_structured()) {
        for (const auto& item : v) self(self, item);
      }
    };
    note(note, value);
    return value.dump() + " " + types;
  } catch (const Json::exception& error) {
    return std::string("error: ") + error.what();
  }
}

std::string reference(std::string_view text) {
  return described([](std::string_view t) { return Json::parse(t); }, text);
}

std::string ours(std::string_view text) {
  return described([](std::string_view t) { return parse_json(t); }, text);
}

TEST(QuickJson, ReadsEveryTextAsTheLibraryParserDoes) {
  std::string many_keys = "{";
  for (int i = 0; i < 40; ++i) many_keys += "\"k" + std::to_string(i % 30) + "\":" + std::to_string(i) + ",";
  many_keys += "\"end\":true}";
  const std::string cases[] = {
      R"({"type":"changed","docId":"t1","text":"a\nb \u00e9 \ud83d\ude00","seq":1,"version":0})",
      R"({"b":1,"a":2,"b":3})",  // a repeated key keeps its first place and its last value
      many_keys,
      R"([0, 1, -1, 18446744073709551615, -9223372036854775808, 1.5, 1E2, 1.5e-400, -0.0])",
      // Numbers a 64-bit integer cannot hold become floats; too large a float is an error.
      "18446744073709551616", "-9223372036854775809", "1e400",
      // Texts the library refuses or reads its own way.
      "\xEF\xBB\xBF{}", R"("\ud800")", "\"\t\"", "[1,2", "{} x", "1 2", "01", "tru", "", "  ",
      R"({"a":[{"b":[[]]}],"c":null,"d":false,"e":"","f":{}})",
      "\"a\\u0000b\"",
  };
  for (const auto& text : cases) EXPECT_EQ(ours(text), reference(text)) << text;
}

TEST(QuickJson, TheOnlyDifferenceIsTheSignOfAnIntegerZero) {
  EXPECT_EQ(parse_json("-0"), Json::parse("-0"));
  EXPECT_TRUE(parse_json("-0").is_number_unsigned());
}

TEST(QuickJson, NestingPastTheLimitIsLeftToTheCaller) {
  const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  EXPECT_TRUE(read_json_quickly(nested(3), 3));
  EXPECT_FALSE(read_json_quickly(nested(4), 3));
  EXPECT_EQ(parse_json(nested(2000)), Json::parse(nested(2000)));
}

TEST(QuickJson, AWholeDocumentComesThroughByteForByte) {
  std::string text;
  while (text.size() < 1'000'000) text += "Grüße – \"quoted\" \\ tab\t and 😀 on a line\r\n";
  const std::string message = Json{{"type", "changed"}, {"text", text}, {"seq", 7}}.dump();
  const Json value = parse_json(message);
  EXPECT_EQ(value.at("text").get<std::string>(), text);
  EXPECT_EQ(value.dump(), message);
}

}  // namespace
}  // namespace tv
