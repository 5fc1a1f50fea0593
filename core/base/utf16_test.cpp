#include "core/base/utf16.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

using namespace std::string_literals;

TEST(Utf16, DecodesBothByteOrdersAndRefusesBrokenUnits) {
  struct Case {
    std::string bytes;
    ByteOrder order;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"a\0\xE4\0"s, ByteOrder::Little, "a\u00E4"},
      {"\0a\0\xE4"s, ByteOrder::Big, "a\u00E4"},
      {"\x3D\xD8\x00\xDE"s, ByteOrder::Little, "\U0001F600"},
      // A second mark is a character of the text.
      {"\xFF\xFE"s, ByteOrder::Little, "\uFEFF"},
      {"\0\0"s, ByteOrder::Little, "\0"s},
      {"a\0b"s, ByteOrder::Little, std::nullopt},
      {"\x3D\xD8"s
       "a\0"s,
       ByteOrder::Little, std::nullopt},
      {"\x00\xDE"s, ByteOrder::Little, std::nullopt},
      {"a\0\x3D\xD8"s, ByteOrder::Little, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf16(c.bytes, c.order), c.text) << testing::PrintToString(c.bytes);
}

TEST(Utf16, EncodesSurrogatePairsAndRefusesInvalidUtf8) {
  EXPECT_EQ(encode_utf16("a\U0001F600", ByteOrder::Little), "a\0\x3D\xD8\x00\xDE"s);
  EXPECT_EQ(encode_utf16("a\U0001F600", ByteOrder::Big), "\0a\xD8\x3D\xDE\x00"s);
  EXPECT_EQ(encode_utf16("", ByteOrder::Big), "");
  EXPECT_EQ(encode_utf16("a\xC0\x80", ByteOrder::Little), std::nullopt);
  EXPECT_EQ(encode_utf16("\xED\xA0\x80", ByteOrder::Little), std::nullopt);
}

}  // namespace
}  // namespace tv
