/*
 * Checks the range decisions against a table of headers, body lengths and expected answers, and
 * the Content-Range text with one sample.
 */
#include "app/framework/byte_range.h"

#include <gtest/gtest.h>

namespace tvfw {
namespace {

TEST(ByteRange, DecidesEachFormOfTheHeader) {
  struct Case {
    std::optional<std::string_view> header;
    std::uint64_t length;
    RangeDecision expected;
  };
  // Equality compares the range too, so these two expectations also require that it stays at its
  // zero default.
  const auto whole = RangeDecision{};
  const auto unsatisfiable = RangeDecision{RangeAnswer::Unsatisfiable, {}};
  const auto partial = [](std::uint64_t first, std::uint64_t last) {
    return RangeDecision{RangeAnswer::Partial, {first, last}};
  };
  // Neighbouring rows mark the borders between answers: 900-5000 is clamped to 999, but 5000-6000
  // starts past the end; 1000- is just outside a body of 1000. A sign, letters or a number beyond
  // 64 bits give the whole body, not an error.
  const Case cases[] = {
      {std::nullopt, 1000, whole},
      {"bytes=100-199", 1000, partial(100, 199)},
      {"bytes=0-0", 1000, partial(0, 0)},
      {"bytes=900-", 1000, partial(900, 999)},
      {"bytes=900-5000", 1000, partial(900, 999)},
      {"bytes=-100", 1000, partial(900, 999)},
      {"bytes=-5000", 1000, partial(0, 999)},
      {"Bytes = 1-2", 1000, partial(1, 2)},
      {"bytes=1000-", 1000, unsatisfiable},
      {"bytes=5000-6000", 1000, unsatisfiable},
      {"bytes=-0", 1000, unsatisfiable},
      {"bytes=0-", 0, unsatisfiable},
      {"bytes=-1", 0, unsatisfiable},
      {"bytes=200-100", 1000, whole},
      {"bytes=0-1,5-6", 1000, whole},
      {"items=0-1", 1000, whole},
      {"bytes=a-b", 1000, whole},
      {"bytes=+1-2", 1000, whole},
      {"bytes=", 1000, whole},
      {"bytes=99999999999999999999999-", 1000, whole},
  };
  // The header and length go into the failure message, because every row fails at this same line.
  for (const Case& c : cases) {
    EXPECT_EQ(decide_range(c.header, c.length), c.expected) << c.header.value_or("(none)") << " of " << c.length;
  }
}

TEST(ByteRange, FormatsTheContentRange) {
  EXPECT_EQ(content_range({100, 199}, 1000), "bytes 100-199/1000");
}

}  // namespace
}  // namespace tvfw
