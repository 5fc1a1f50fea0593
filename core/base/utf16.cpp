#include "core/base/utf16.h"

#include <iconv.h>

#include <cstdint>

namespace tv {

namespace {

const char* utf16_name(ByteOrder order) {
  // The names with a byte order neither write nor strip a byte-order mark.
  return order == ByteOrder::Little ? "UTF-16LE" : "UTF-16BE";
}

// Converts all of `in` in one call into a buffer of `capacity` bytes, which the caller makes
// large enough for any input; none when the converter finds an invalid or incomplete sequence.
std::optional<std::string> convert(const char* to, const char* from, std::string_view in, std::size_t capacity) {
  const iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) return std::nullopt;
  bool ok = true;
  std::string out;
  out.resize_and_overwrite(capacity, [&](char* buffer, std::size_t size) {
    // iconv's interface is not const-correct; it only reads the input.
    char* in_ptr = const_cast<char*>(in.data());
    std::size_t in_left = in.size();
    char* out_ptr = buffer;
    std::size_t out_left = size;
    if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1) || in_left != 0) {
      ok = false;
    }
    return static_cast<std::size_t>(out_ptr - buffer);
  });
  iconv_close(cd);
  if (!ok) return std::nullopt;
  // The buffer was sized for the worst case; a text kept for long should not carry the slack.
  if (out.capacity() - out.size() > out.size() / 4) out.shrink_to_fit();
  return out;
}

}  // namespace

std::optional<std::string> decode_utf16(std::string_view bytes, ByteOrder order) {
  // Two bytes never make more than three of UTF-8, four (a surrogate pair) never more than four.
  return convert("UTF-8", utf16_name(order), bytes, bytes.size() / 2 * 3 + 4);
}

std::optional<std::string> encode_utf16(std::string_view text, ByteOrder order) {
  // One byte of UTF-8 never makes more than two of UTF-16.
  return convert(utf16_name(order), "UTF-8", text, text.size() * 2 + 4);
}

}  // namespace tv
