#pragma once
// The command dispatcher of `tvine`.

#include <expected>
#include <span>
#include <string>

#include "tvine/cli/command_line.h"

namespace tv::cli {

inline constexpr std::string_view tvine_version = "1.0.1";

// Parses the arguments and runs the command; the exit status (0) or the command's error.
[[nodiscard]] std::expected<int, CliError> run_command(std::span<const std::string> args);

}  // namespace tv::cli
