#pragma once
// `tvine connect`: installs, shows, removes or prints the skill file that teaches coding agents
// to use `tvine`. It never contacts or starts the app.

#include <expected>

#include "tvine/cli/command_line.h"
#include "tvine/commands/command_io.h"

namespace tv::cli {

[[nodiscard]] std::expected<int, CliError> connect_agents(const CommandLine& line, CommandIo& io);

}  // namespace tv::cli
