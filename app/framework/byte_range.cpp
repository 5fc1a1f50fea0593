/*
 * Turns the text of a Range header and a body length into one of three answers, and formats the
 * matching Content-Range value. Text that does not parse falls back to the whole body; a
 * well-formed range that selects no byte is unsatisfiable. Neither function keeps state, and the
 * ranges they share are inclusive at both ends.
 */
#include "app/framework/byte_range.h"

#include <charconv>

#include <fmt/format.h>

#include "core/base/ascii.h"

namespace tvfw {

namespace {

// Digits only: from_chars alone would take a sign.
std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value past 64 bits sets the error, so an endless run of digits counts as no number instead
  // of wrapping.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

RangeDecision decide_range(std::optional<std::string_view> header, std::uint64_t length) {
  const RangeDecision whole{};
  if (!header) return whole;
  const std::string_view text = tv::trim_ascii_blanks(*header);
  const auto equals = text.find('=');
  const bool in_bytes = equals != std::string_view::npos &&
                        tv::eq_ignore_ascii_case(tv::trim_ascii_blanks(text.substr(0, equals)), "bytes");
  if (!in_bytes) return whole;
  const std::string_view spec = tv::trim_ascii_blanks(text.substr(equals + 1));
  if (spec.find(',') != std::string_view::npos) return whole;
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view first_text = tv::trim_ascii_blanks(spec.substr(0, dash));
  const std::string_view last_text = tv::trim_ascii_blanks(spec.substr(dash + 1));
  const RangeDecision unsatisfiable{RangeAnswer::Unsatisfiable, {}};

  if (first_text.empty()) {
    // A suffix: the last n bytes.
    const auto suffix = number(last_text);
    if (!suffix) return whole;
    // An empty body must leave here, since length - 1 below would wrap.
    if (*suffix == 0 || length == 0) return unsatisfiable;
    // A suffix longer than the body means all of it: 5000 of 1000 gives n = 1000 and the range
    // 0-999.
    const std::uint64_t n = std::min(*suffix, length);
    return {RangeAnswer::Partial, {length - n, length - 1}};
  }
  const auto first = number(first_text);
  if (!first) return whole;
  std::uint64_t last = length == 0 ? 0 : length - 1;
  if (!last_text.empty()) {
    const auto given = number(last_text);
    // Order is checked before clamping: 5000-6000 of 1000 passes here and is refused below, while
    // 200-100 gives the whole body.
    if (!given || *given < *first) return whole;
    last = std::min(*given, last);
  }
  if (*first >= length) return unsatisfiable;
  return {RangeAnswer::Partial, {*first, last}};
}

std::string content_range(const ByteRange& range, std::uint64_t length) {
  return fmt::format("bytes {}-{}/{}", range.first, range.last, length);
}

}  // namespace tvfw
