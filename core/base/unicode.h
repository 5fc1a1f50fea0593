#pragma once
// Unicode helpers over utf8proc. Texts are UTF-8 in std::string.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

[[nodiscard]] bool is_valid_utf8(std::string_view text);
// Bytes read as UTF-8, each invalid sequence replaced by U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);
// Normalisation form C. Invalid UTF-8 is returned unchanged (it has no normal form).
[[nodiscard]] std::string nfc(std::string_view text);
// Simple (one to one) lowercase mapping of every code point; invalid UTF-8 unchanged.
[[nodiscard]] std::string simple_lowercase(std::string_view text);
// Whether the code point is white space (the Unicode White_Space property).
[[nodiscard]] bool is_unicode_whitespace(char32_t c);
// Without leading and trailing white space (Unicode White_Space).
[[nodiscard]] std::string_view trim(std::string_view text);
[[nodiscard]] std::string_view trim_start(std::string_view text);
[[nodiscard]] std::string_view trim_end(std::string_view text);
// The code points of valid UTF-8 text, counted.
[[nodiscard]] std::size_t count_chars(std::string_view text);

// Decodes one code point at `pos`; advances `pos`. Returns nullopt on an invalid sequence
// (then `pos` moves by one byte).
[[nodiscard]] std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);

}  // namespace tv
