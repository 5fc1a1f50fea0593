#pragma once
// Semantic versions (semver.org, version 2.0.0): "1.0.1", "2.0.0-rc.1+build.5".

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tv {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // without its "-"; empty when there is none
  std::string build;        // without its "+"; empty when there is none

  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// The version, or an English sentence that names the text and what is wrong with it.
[[nodiscard]] std::expected<SemVer, std::string> parse_semver(std::string_view text);

}  // namespace tv
