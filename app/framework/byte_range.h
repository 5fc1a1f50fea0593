#pragma once
// The Range request header (RFC 9110, section 14) over a body of known length: one range of
// bytes, suffix ranges included. Several ranges in one header are answered with the whole body,
// which the standard allows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvfw {

struct ByteRange {
  std::uint64_t first = 0;  // inclusive
  std::uint64_t last = 0;   // inclusive
  [[nodiscard]] std::uint64_t length() const { return last - first + 1; }
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

enum class RangeAnswer {
  Whole,          // 200 with the whole body (no header, or one that cannot be used)
  Partial,        // 206 with `range`
  Unsatisfiable,  // 416 with "Content-Range: bytes */length"
};

struct RangeDecision {
  RangeAnswer answer = RangeAnswer::Whole;
  ByteRange range;
  friend bool operator==(const RangeDecision&, const RangeDecision&) = default;
};

[[nodiscard]] RangeDecision decide_range(std::optional<std::string_view> header, std::uint64_t length);

// "bytes 100-199/1000"
[[nodiscard]] std::string content_range(const ByteRange& range, std::uint64_t length);

}  // namespace tvfw
