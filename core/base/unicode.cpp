/*
 * Checks, decodes, normalises, lowercases and trims UTF-8 text, with simdjson for validation and
 * utf8proc for the character data. The functions that go character by character share decode_utf8,
 * which moves the caller's position forward on success and on failure, so their loops end on any
 * input. The trimming functions return views into the caller's text, which must outlive them; the
 * converting ones return new strings.
 */
#include "core/base/unicode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <simdjson.h>
#include <utf8proc.h>

namespace tv {

namespace {

const utf8proc_uint8_t* bytes_of(std::string_view text) {
  return reinterpret_cast<const utf8proc_uint8_t*>(text.data());
}

}  // namespace

// The position must not be past the end of the text; callers here keep it before the end.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
  utf8proc_int32_t c = 0;
  const auto n = utf8proc_iterate(bytes_of(text.substr(pos)), static_cast<utf8proc_ssize_t>(text.size() - pos), &c);
  if (n <= 0) {
    // One byte is skipped so that decoding can pick up again at the next possible start.
    ++pos;
    return std::nullopt;
  }
  pos += static_cast<std::size_t>(n);
  return static_cast<char32_t>(c);
}

void append_utf8(std::string& out, char32_t c) {
  // No code point takes more than four bytes in UTF-8.
  utf8proc_uint8_t buffer[4];
  const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buffer);
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

bool is_valid_utf8(std::string_view text) {
  // Documents arrive whole and are checked on every write: the SIMD check reads gigabytes a
  // second, where decoding each character reads tens of megabytes.
  return simdjson::validate_utf8(text.data(), text.size());
}

// Valid text is copied whole. Otherwise each byte that cannot be decoded gives its own U+FFFD: the
// cut sequence E2 82 becomes two of them.
std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    if (auto c = decode_utf8(bytes, pos)) {
      out.append(bytes.substr(start, pos - start));
    } else {
      out.append("\xEF\xBF\xBD");
    }
  }
  return out;
}

std::string nfc(std::string_view text) {
  // ASCII is its own normal form; most paths and keys are ASCII.
  bool ascii = true;
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return std::string(text);
  utf8proc_uint8_t* out = nullptr;
  const auto n = utf8proc_map(bytes_of(text), static_cast<utf8proc_ssize_t>(text.size()), &out,
                              static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  // A negative result is an error code, invalid UTF-8 among them, and the text goes back as it
  // came.
  if (n < 0) return std::string(text);
  // utf8proc allocates the result with malloc, so it is freed here once copied.
  std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(out, &std::free);
  return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
}

std::string simple_lowercase(std::string_view text) {
  // This check is what allows the loop to use the decoded value without testing it.
  if (!is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto c = decode_utf8(text, pos);
    append_utf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(*c))));
  }
  return out;
}

bool is_unicode_whitespace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    // The range covers the spaces from U+2000 to U+200A; the zero-width space U+200B lies just
    // outside.
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Decoding moves a separate position, so the character that ends the loop stays in the result.
    std::size_t next = pos;
    const auto c = decode_utf8(text, next);
    if (!c || !is_unicode_whitespace(*c)) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    const auto c = decode_utf8(text, pos);
    // The decoded character must reach exactly to the end. In a space followed by a stray 0x80 the
    // step back lands on the space, which decodes to one byte of two, so trimming stops and both
    // stay.
    if (!c || pos != end || !is_unicode_whitespace(*c)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) {
  return trim_end(trim_start(text));
}

std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  for (char ch : text) {
    // Continuation bytes have the form 10xxxxxx, so counting the others counts the first byte of
    // each character.
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace tv
