#include "tvine/mcp/json_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/base/unicode.h"

namespace tv::mcp {

namespace {

constexpr Json::error_handler_t replace = Json::error_handler_t::replace;

// The bytes a JSON string cannot hold as they are: the control characters, the quote and the
// backslash; with the line separators escaped, also 0xE2, the first byte of both.
constexpr std::array<bool, 256> special_bytes(bool separators) {
  std::array<bool, 256> special{};
  for (std::size_t byte = 0; byte < 0x20; ++byte) special[byte] = true;
  special['"'] = true;
  special['\\'] = true;
  if (separators) special[0xE2] = true;
  return special;
}

constexpr std::array<bool, 256> special_kept = special_bytes(false);
constexpr std::array<bool, 256> special_escaped = special_bytes(true);

constexpr std::uint64_t ones = 0x0101010101010101U;
constexpr std::uint64_t highs = 0x8080808080808080U;

// Whether a byte of `word` is zero; exact (no false alarms) for the whole word.
constexpr bool has_zero_byte(std::uint64_t word) {
  return ((word - ones) & ~word & highs) != 0;
}

// Whether one of the eight bytes at `at` is special: most of a document is not, and eight bytes
// are looked at as one word.
bool word_has_special(const char* at, bool separators) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  const bool control = ((word - ones * 0x20) & ~word & highs) != 0;
  return control || has_zero_byte(word ^ (ones * '"')) || has_zero_byte(word ^ (ones * '\\')) ||
         (separators && has_zero_byte(word ^ (ones * 0xE2)));
}

// U+2028 or U+2029 starting at `pos`, as the answer line writes it; none otherwise.
std::string_view separator_at(std::string_view text, std::size_t pos) {
  if (text.size() - pos < 3 || text[pos + 1] != '\x80') return {};
  if (text[pos + 2] == '\xA8') return "\\u2028";
  if (text[pos + 2] == '\xA9') return "\\u2029";
  return {};
}

// The library's escape of one special byte of valid UTF-8 (lower-case hexadecimal digits).
void append_escape(std::string& out, unsigned char byte) {
  constexpr std::string_view hex = "0123456789abcdef";
  switch (byte) {
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    default:
      out += "\\u00";
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 0xF]);
  }
}

// The line separators of text that is already escaped.
void append_separators_escaped(std::string& out, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] != '\xE2') continue;
    const std::string_view separator = separator_at(text, pos);
    if (separator.empty()) continue;
    out.append(text.substr(run, pos - run));
    out += separator;
    pos += 2;
    run = pos + 1;
  }
  out.append(text.substr(run));
}

void append_string(std::string& out, std::string_view text, LineSeparators separators) {
  if (!is_valid_utf8(text)) {
    // The library's replacement of broken sequences is its own; its text is taken as it stands.
    const std::string dumped = Json(text).dump(-1, ' ', false, replace);
    if (separators == LineSeparators::Escaped) {
      append_separators_escaped(out, dumped);
    } else {
      out += dumped;
    }
    return;
  }
  const bool escaped = separators == LineSeparators::Escaped;
  const auto& special = escaped ? special_escaped : special_kept;
  // Room for the text and a few escapes: a long text is then copied once, not at every doubling.
  out.reserve(out.size() + text.size() + text.size() / 16 + 2);
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    while (text.size() - pos >= sizeof(std::uint64_t) && !word_has_special(text.data() + pos, escaped)) {
      pos += sizeof(std::uint64_t);
    }
    if (pos == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (!special[byte]) continue;
    if (byte == 0xE2) {
      const std::string_view separator = separator_at(text, pos);
      if (separator.empty()) continue;
      out.append(text.substr(run, pos - run));
      out += separator;
      pos += 2;
    } else {
      out.append(text.substr(run, pos - run));
      append_escape(out, byte);
    }
    run = pos + 1;
  }
  out.append(text.substr(run));
  out.push_back('"');
}

void append_value(std::string& out, const Json& value, int indent, int depth, LineSeparators separators);

void append_newline(std::string& out, int indent, int depth) {
  out.push_back('\n');
  out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(depth), ' ');
}

void append_object(std::string& out, const Json& value, int indent, int depth, LineSeparators separators) {
  if (value.empty()) {
    out += "{}";
    return;
  }
  const bool pretty = indent >= 0;
  out.push_back('{');
  bool first = true;
  for (const auto& [key, member] : value.items()) {
    if (!first) out.push_back(',');
    first = false;
    if (pretty) append_newline(out, indent, depth + 1);
    append_string(out, key, separators);
    out += pretty ? ": " : ":";
    append_value(out, member, indent, depth + 1, separators);
  }
  if (pretty) append_newline(out, indent, depth);
  out.push_back('}');
}

void append_array(std::string& out, const Json& value, int indent, int depth, LineSeparators separators) {
  if (value.empty()) {
    out += "[]";
    return;
  }
  const bool pretty = indent >= 0;
  out.push_back('[');
  bool first = true;
  for (const Json& element : value) {
    if (!first) out.push_back(',');
    first = false;
    if (pretty) append_newline(out, indent, depth + 1);
    append_value(out, element, indent, depth + 1, separators);
  }
  if (pretty) append_newline(out, indent, depth);
  out.push_back(']');
}

void append_value(std::string& out, const Json& value, int indent, int depth, LineSeparators separators) {
  switch (value.type()) {
    case Json::value_t::object: append_object(out, value, indent, depth, separators); return;
    case Json::value_t::array: append_array(out, value, indent, depth, separators); return;
    case Json::value_t::string:
      append_string(out, value.get_ref<const std::string&>(), separators);
      return;
    default:
      // Numbers, literals and the rest hold no string: the library's own text, which no indent
      // changes.
      out += value.dump(-1, ' ', false, replace);
  }
}

}  // namespace

std::string json_text(const Json& value, int indent, LineSeparators separators) {
  std::string out;
  append_value(out, value, indent, 0, separators);
  return out;
}

}  // namespace tv::mcp
