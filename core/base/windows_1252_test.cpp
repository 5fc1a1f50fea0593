#include "core/base/windows_1252.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>

#include "core/base/unicode.h"

namespace tv {
namespace {

std::string all_bytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

// glibc's own table, for the bytes it defines.
std::optional<std::string> glibc_decode(char byte) {
  iconv_t cd = iconv_open("UTF-8", "CP1252");
  if (cd == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) return std::nullopt;
  char out[8];
  char* in_ptr = &byte;
  std::size_t in_left = 1;
  char* out_ptr = out;
  std::size_t out_left = sizeof out;
  const auto r = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) return std::nullopt;
  return std::string(out, static_cast<std::size_t>(out_ptr - out));
}

TEST(Windows1252, DecodesEveryByteAsTheSystemTableDoesAndTheFiveHolesAsC1Controls) {
  const std::string bytes = all_bytes();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::string ours = decode_windows_1252(bytes.substr(i, 1));
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
      std::string c1;
      append_utf8(c1, b);
      EXPECT_EQ(ours, c1) << "byte " << int{b};
    } else if (const auto system = glibc_decode(bytes[i])) {
      EXPECT_EQ(ours, *system) << "byte " << int{b};
    } else {
      ADD_FAILURE() << "the system table has no byte " << int{b};
    }
  }
}

TEST(Windows1252, EveryByteSurvivesADecodeAndAnEncode) {
  const std::string bytes = all_bytes();
  EXPECT_EQ(encode_windows_1252(decode_windows_1252(bytes)), bytes);
}

TEST(Windows1252, WritesCharactersOutsideTheCodePageAsDecimalReferences) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"caf\u00E9 \u20AC", "caf\xE9 \x80"},
      {"\u2192", "&#8594;"},
      {"a\U0001F600b", "a&#128512;b"},
      // A C1 control that the code page maps elsewhere is not in it.
      {"\u0080", "&#128;"},
      {"\u0081\u008D", "\x81\x8D"},
      {"\xFF", "&#65533;"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_windows_1252(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace tv
