/*
 * Runs the version parser over a table of accepted texts, comparing every field, and over a list
 * of refused ones, checking that the error quotes the input.
 */
#include "core/base/semver.h"

#include <gtest/gtest.h>

namespace {

using tv::parse_semver;
using tv::SemVer;

TEST(SemVer, ReadsTheThreeNumbersAndTheOptionalParts) {
  const struct {
    const char* text;
    SemVer version;
  } cases[] = {
      {"1.0.1", {1, 0, 1, "", ""}},
      {"0.0.0", {0, 0, 0, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"2.0.0-rc.1", {2, 0, 0, "rc.1", ""}},
      {"1.0.0-alpha-1.0a", {1, 0, 0, "alpha-1.0a", ""}},
      {"1.0.0+build.007", {1, 0, 0, "", "build.007"}},
      {"1.2.3-beta.2+exp.sha.5114f85", {1, 2, 3, "beta.2", "exp.sha.5114f85"}},
      {"18446744073709551615.0.0", {UINT64_MAX, 0, 0, "", ""}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_semver(c.text);
    // Stops the test here on a failure, because the next check dereferences the result, which
    // needs a value.
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.version) << c.text;
  }
}

TEST(SemVer, RefusesWhatIsNotOneAndSaysWhy) {
  // The text 1.-1.0 is cut at its hyphen, which leaves "1." and a valid pre-release 1.0; it then
  // fails for want of a second dot.
  for (const char* text :
       {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.00.0", "v1.0.0", "1.0.0-", "1.0.0+", "1.0.0-01", "1.0.0-a..b",
        "1.0.0-a_b", "1.0.0+a+b", " 1.0.0", "1.0.0 ", "1.-1.0", "1.0.x", "18446744073709551616.0.0"}) {
    const auto parsed = parse_semver(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_TRUE(parsed.error().starts_with(std::string("\"") + text + "\" is not a semantic version: "))
        << parsed.error();
  }
}

}  // namespace
