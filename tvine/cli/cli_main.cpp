/*
 * Turns a command's result into text for the two standard streams and an exit status, then ends
 * the process. `run_cli` writes nothing itself, so its choices can be checked in-process, and
 * `cli_main` writes what it returns. The command word `mcp` leaves this path before a command
 * runs.
 */
#include "tvine/cli/cli_main.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/base/strict_json.h"
#include "tvine/commands/run_command.h"
#include "tvine/link/app_link.h"
#include "tvine/mcp/mcp_server.h"

namespace tv::cli {

CliRun run_cli(std::span<const std::string> args, const RunCommand& run) {
  auto result = run(args);
  if (result) return CliRun{.status = *result, .out = {}, .err = {}};
  const CliError& error = result.error();
  if (error.kind == CliErrorKind::Usage)
    return CliRun{.status = 1, .out = {}, .err = error_line(error.message + " Run tvine help.")};

  CliRun outcome{.status = 1, .out = {}, .err = error_line(error.message)};
  // Without a code the failure stays at status 1 and puts nothing on standard output, even with
  // `--json`.
  const auto& code = last_error_code();
  if (!code) return outcome;
  // `run` hands back no options, so the arguments are parsed again to learn of `--json`. The JSON
  // keeps the message's line breaks; `err` has them as spaces.
  if (auto line = parse_args(args); line && line->json) {
    Json body = Json::object();
    body["code"] = *code;
    body["message"] = error.message;
    Json wrapped = Json::object();
    wrapped["error"] = std::move(body);
    outcome.out = wrapped.dump() + "\n";
  }
  if (*code == "permissionDenied") outcome.status = 3;
  return outcome;
}

void cli_main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // The server takes over the standard streams; the place words it may carry mean nothing to it.
  if (auto line = parse_args(args); line && !line->help && !line->version && !line->words.empty() &&
                                    line->words.front() == "mcp") {
    AppLink link = make_app_link();
    mcp::run_mcp_server(link);
    std::_Exit(0);
  }
  // `mcp` together with `--help` or `--version` also comes here.
  const CliRun outcome = run_cli(args, [](std::span<const std::string> words) { return run_command(words); });
  std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout);
  // `_Exit` does not flush stdio buffers, so unflushed text would be lost.
  std::fflush(stdout);
  std::fwrite(outcome.err.data(), 1, outcome.err.size(), stderr);
  std::fflush(stderr);
  // No static destructors: a call's worker thread may still be blocked in the app's socket.
  std::_Exit(outcome.status);
}

}  // namespace tv::cli
