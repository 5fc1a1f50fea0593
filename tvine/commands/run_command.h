#pragma once
// The command dispatcher of `tvine`.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "tvine/cli/command_line.h"
#include "tvine/commands/command_io.h"

namespace tv::cli {

inline constexpr std::string_view tvine_version = "1.0.1";

// What `help` prints, without its final line feed.
[[nodiscard]] std::string usage_text();

// Parses the arguments and runs the command; the exit status (0) or the command's error. Every
// word is checked and every input read before the first call to the app.
[[nodiscard]] std::expected<int, CliError> run_command(std::span<const std::string> args, CommandIo& io);
[[nodiscard]] std::expected<int, CliError> run_command(std::span<const std::string> args);

}  // namespace tv::cli
