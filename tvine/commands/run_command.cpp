#include "tvine/commands/run_command.h"

#include <cstdio>

#include <fmt/format.h>

#include "tvine/link/app_link.h"
#include "tvine/link/link_calls.h"

namespace tv::cli {

namespace {

void print_line(std::string_view text) {
  fmt::print("{}\n", text);
  std::fflush(stdout);
}

}  // namespace

// For now one command, `tabs`, which prints the app's answer as JSON: enough to go through the
// whole road of a call from the arguments to the exit status.
std::expected<int, CliError> run_command(std::span<const std::string> args) {
  auto line = parse_args(args);
  if (!line) return std::unexpected(line.error());
  if (line->version) {
    print_line(tvine_version);
    return 0;
  }
  if (line->help || line->words.empty() || line->words.front() == "help") {
    print_line("tvine: command line for Tessaravine, the markdown editor.");
    return 0;
  }
  const std::string& command = line->words.front();
  if (command != "tabs") return std::unexpected(usage_error(fmt::format("Unknown command {}.", command)));

  AppLink link = make_app_link();
  auto tabs = link_list_tabs(link);
  if (!tabs) return std::unexpected(tabs.error());
  print_line(tabs->dump());
  return 0;
}

}  // namespace tv::cli
