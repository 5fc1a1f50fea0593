#pragma once
// The entry of `tvine`: runs the command, reports what failed and chooses the exit status.

#include <functional>
#include <span>
#include <string>

#include "tvine/cli/command_line.h"

namespace tv::cli {

using RunCommand = std::function<std::expected<int, CliError>(std::span<const std::string>)>;

// What a run leaves for the caller to write: the `--json` error line for standard output and
// the error line for standard error (both empty on success), and the exit status.
struct CliRun {
  int status = 0;
  std::string out;
  std::string err;
};

// Runs `run` with the arguments: status 0 on success; a usage error is 1 with " Run tvine
// help."; a failure is 1, or 3 when the last error code is `permissionDenied`, and with
// `--json` a failure that has a code also gives {"error": {"code", "message"}} on standard
// output.
[[nodiscard]] CliRun run_cli(std::span<const std::string> args, const RunCommand& run);

// Collects the process arguments, runs `run_command`, writes the error lines and ends the
// process.
[[noreturn]] void cli_main(int argc, char** argv);

}  // namespace tv::cli
