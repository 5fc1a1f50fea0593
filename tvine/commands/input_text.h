#pragma once
// What the edits take besides words: text from a file or standard input (never from an
// argument, so that it arrives byte-exact whatever the shell does), and the settings object that
// `set <key> <value>` stands for.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/strict_json.h"
#include "tvine/cli/command_line.h"

namespace tv::cli {

// The largest document the app holds; a longer input could never be sent.
inline constexpr std::size_t max_input_bytes = std::size_t{50} << 20;

// The text of the file at `path`, or of `input_fd` when there is no path or it is "-": invalid
// UTF-8 replaced, a leading BOM dropped, CR LF and lone CR made LF. A terminal as input is a
// usage error naming `label` ("the old text"); nothing past `max_input_bytes` is read.
[[nodiscard]] std::expected<std::string, CliError> read_input_text(const std::optional<std::string>& path,
                                                                   std::string_view label,
                                                                   int input_fd = 0);

// The `updateSettings` object for `set <key> <value>`: `a` or `a.b` with the value converted
// (lists for languages and words, on/off/true/false/null, finite numbers, else the text).
[[nodiscard]] std::expected<Json, CliError> parse_setting_assignment(std::string_view key, std::string_view value);

}  // namespace tv::cli
