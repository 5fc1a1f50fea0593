/*
 * Parses a version from its end towards its front: the build part is cut off first, then the
 * pre-release, and what remains must be exactly three dotted numbers. Each step shortens the same
 * view of the text, so a later step never sees what an earlier one took. The first broken rule
 * ends the parse with a sentence quoting the whole input.
 */
#include "core/base/semver.h"

#include <charconv>
#include <optional>

#include <fmt/format.h>

namespace tv {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric part: digits only, no leading zero, within 64 bits.
std::optional<std::uint64_t> number(std::string_view digits) {
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Overflow shows in the error code, while a stray character only stops the reading early, so 1x
  // is caught by the end check alone.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Dot-separated identifiers, none empty; in a pre-release a numeric one has no leading zero.
bool identifiers(std::string_view text, bool pre_release) {
  for (;;) {
    const auto dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (part.empty()) return false;
    bool numeric = true;
    for (const char c : part) {
      if (!is_identifier_char(c)) return false;
      numeric = numeric && is_digit(c);
    }
    if (pre_release && numeric && part.size() > 1 && part.front() == '0') return false;
    if (dot == std::string_view::npos) return true;
    // After a trailing dot this leaves an empty text, which the next round refuses as an empty
    // part.
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  const auto fail = [&](std::string_view why) {
    return std::unexpected(fmt::format("\"{}\" is not a semantic version: {}.", text, why));
  };
  std::string_view rest = text;
  SemVer version;
  // The plus must be looked for before the hyphen, since a build part may hold hyphens: in
  // 1.0.0+a-b there is no pre-release.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    version.build = rest.substr(plus + 1);
    if (!identifiers(version.build, false))
      return fail("the build part must be dot-separated letters, digits and hyphens");
    rest = rest.substr(0, plus);
  }
  if (const auto hyphen = rest.find('-'); hyphen != std::string_view::npos) {
    version.pre_release = rest.substr(hyphen + 1);
    if (!identifiers(version.pre_release, true)) {
      return fail(
          "the pre-release part must be dot-separated letters, digits and hyphens, numbers without leading zeros");
    }
    rest = rest.substr(0, hyphen);
  }
  std::uint64_t* const parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos))
      return fail("it needs major, minor and patch numbers such as 1.0.0");
    const auto value = number(rest.substr(0, dot));
    if (!value) return fail("major, minor and patch must be numbers without leading zeros");
    *parts[i] = *value;
    if (dot != std::string_view::npos) rest.remove_prefix(dot + 1);
  }
  return version;
}

}  // namespace tv
