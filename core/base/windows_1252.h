#pragma once
// The windows-1252 code page as the WHATWG Encoding Standard defines it: every byte decodes (the
// five bytes that the code page leaves undefined, 0x81, 0x8D, 0x8F, 0x90 and 0x9D, become the C1
// controls of the same number), and characters outside it are written as decimal numeric
// character references. glibc's converter refuses those five bytes, which would make such files
// unreadable, hence a table of our own.

#include <string>
#include <string_view>

namespace tv {

// The bytes as UTF-8 text. Never fails.
[[nodiscard]] std::string decode_windows_1252(std::string_view bytes);

// UTF-8 text as windows-1252 bytes; a character that the code page cannot hold becomes "&#N;"
// with N its code point in decimal (the Encoding Standard's html error mode). An invalid UTF-8
// sequence counts as U+FFFD.
[[nodiscard]] std::string encode_windows_1252(std::string_view text);

}  // namespace tv
