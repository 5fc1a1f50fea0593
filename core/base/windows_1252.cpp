#include "core/base/windows_1252.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>

#include <fmt/format.h>

#include "core/base/unicode.h"

namespace tv {

namespace {

// The code points of the bytes 0x80 to 0x9F (index-windows-1252 of the Encoding Standard); every
// other byte is the code point of its own value.
constexpr std::array<char16_t, 32> high_controls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

std::optional<unsigned char> byte_for(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (std::size_t i = 0; i < high_controls.size(); ++i) {
    if (high_controls[i] == c) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

}  // namespace

std::string decode_windows_1252(std::string_view bytes) {
  std::string out;
  // Most documents are mostly ASCII; two bytes per high byte is the common worst case.
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else if (b < 0xA0) {
      append_utf8(out, high_controls[b - 0x80]);
    } else {
      append_utf8(out, b);
    }
  }
  return out;
}

std::string encode_windows_1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto first = static_cast<unsigned char>(text[pos]);
    if (first < 0x80) {
      out.push_back(text[pos]);
      ++pos;
      continue;
    }
    const char32_t c = decode_utf8(text, pos).value_or(U'\uFFFD');
    if (const auto b = byte_for(c)) {
      out.push_back(static_cast<char>(*b));
    } else {
      fmt::format_to(std::back_inserter(out), "&#{};", static_cast<std::uint32_t>(c));
    }
  }
  return out;
}

}  // namespace tv
