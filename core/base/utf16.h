#pragma once
// UTF-16 in either byte order, through the C library's converter, validated strictly.

#include <optional>
#include <string>
#include <string_view>

namespace tv {

enum class ByteOrder { Little, Big };

// UTF-16 code units (no byte-order mark is looked for or dropped: a leading U+FEFF stays in the
// text) as UTF-8 text; none for an unpaired surrogate or a byte left over at the end. U+0000 is
// a character like any other.
[[nodiscard]] std::optional<std::string> decode_utf16(std::string_view bytes, ByteOrder order);

// UTF-8 text as UTF-16 code units, without a byte-order mark; none when the text is not valid
// UTF-8.
[[nodiscard]] std::optional<std::string> encode_utf16(std::string_view text, ByteOrder order);

}  // namespace tv
