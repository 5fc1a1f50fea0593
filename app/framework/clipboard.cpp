/*
 * Picks a decoder from the first bytes of an HTML clipboard item and trims trailing NULs from the
 * result of either one.
 */
#include "app/framework/clipboard.h"

#include "core/base/unicode.h"
#include "core/base/utf16.h"

namespace tvfw {

std::optional<std::string> html_target_text(std::string_view bytes) {
  std::string text;
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    // One byte tells the marks apart; the mark itself is not decoded.
    const auto order = bytes[0] == '\xFF' ? tv::ByteOrder::Little : tv::ByteOrder::Big;
    auto decoded = tv::decode_utf16(bytes.substr(2), order);
    if (!decoded) return std::nullopt;
    text = std::move(*decoded);
  } else {
    text = tv::utf8_lossy(bytes);
  }
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

}  // namespace tvfw
