#pragma once
// The two small files beside the settings that remember versions from one start to the next:
// `last-version.txt` (the version that ran last, so that the first start after an update knows
// where it came from) and `privacy-notice-seen.txt` (the version of the privacy notice the user
// last saw). Neither may stop a start: a file that cannot be read counts as missing, and a
// failed write is ignored.

#include <optional>
#include <string>
#include <string_view>

namespace tv::app {

inline constexpr std::string_view last_version_file_name = "last-version.txt";
inline constexpr std::string_view privacy_notice_file_name = "privacy-notice-seen.txt";

struct VersionHistory {
  // The version that ran before this one, when it differs from the running version; may be any
  // word the file held, not necessarily a version.
  std::optional<std::string> updated_from;
  // A version text: the last privacy notice the user saw.
  std::string privacy_notice_seen;

  friend bool operator==(const VersionHistory&, const VersionHistory&) = default;
};

// A sibling of the settings file: `settings_path` with its file name replaced by `name`.
[[nodiscard]] std::string beside_settings(std::string_view settings_path, std::string_view name);

// Reads both files beside `settings_path` and brings them up to date for `running_version`:
// `last-version.txt` is rewritten (its folders made) unless it already names the running
// version, logging "Updated from {} to {}." when it named another; `privacy-notice-seen.txt` is
// written, in an existing folder only, when it does not hold a version: with the version updated
// from when that is one, else with the running version.
[[nodiscard]] VersionHistory record_version_history(std::string_view settings_path, std::string_view running_version);

}  // namespace tv::app
