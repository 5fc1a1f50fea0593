/*
 * Checks exit statuses and output texts at two levels: `run_cli` with stub commands inside the
 * test, and the built program started through a shell against a test server on the fixture's
 * socket path. The server's handler holds `answer` by reference, so a case picks its reply by
 * setting that string before the program starts. The shell sends the two streams to files, which
 * are read back once the program has ended.
 */
#include "tvine/cli/cli_main.h"

#include <sys/wait.h>

#include <cstdlib>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/testing/files.h"
#include "tvine/link/app_link.h"
#include "tvine/testing/link_fixture.h"

namespace tv::cli {
namespace {

using testing::error_reply;
using testing::LinkFixture;
using testing::reply_with;
using tv::testing::ControlTestServer;
using tv::testing::read_file;

TEST(RunCli, UsageErrorsAndFailuresWithoutACode) {
  // `--json` is present throughout, so an empty `out` below comes from the error's kind or the
  // lacking code, not from a lacking option.
  const std::vector<std::string> args{"read", "--json"};
  auto outcome = run_cli(args, [](auto) -> std::expected<int, CliError> { return 0; });
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");

  outcome = run_cli(args, [](auto) -> std::expected<int, CliError> { return std::unexpected(usage_error("No.")); });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "tvine: No. Run tvine help.\n");

  outcome = run_cli(args, [](auto) -> std::expected<int, CliError> {
    // The error code is state kept outside the returned error. Clearing it keeps a code set
    // earlier from turning this failure into one with a JSON line.
    set_error_code(std::nullopt);
    return std::unexpected(failure("Cannot read\nb.txt."));
  });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "tvine: Cannot read b.txt.\n");
}

struct ProgramRun {
  int status;
  std::string out;
  std::string err;
};

// The real program, as an agent runs it.
ProgramRun run_tvine(const std::string& folder, const std::string& args) {
  const std::string out = folder + "/out";
  const std::string err = folder + "/err";
  // `std::system` waits for the program and gives a wait status, which has to be unpacked before
  // it compares with 0, 1 or 3.
  const int status =
      std::system(fmt::format("'{}' {} >'{}' 2>'{}'", TESSARAVINE_TVINE_PROGRAM, args, out, err).c_str());
  // A program ended by a signal gives -1, which no case expects. An output file that cannot be
  // read counts as empty text.
  return ProgramRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out).value_or(""), read_file(err).value_or("")};
}

class ExitStatusTest : public LinkFixture {};

TEST_F(ExitStatusTest, ZeroOneOrThreeWithTheJsonErrorLine) {
  std::string answer;
  ControlTestServer server(socket_path_, [&](const std::string& line) -> std::optional<std::string> {
    if (answer == "denied") return error_reply(line, "Agent permission \"tabs\"\nis off.", "permissionDenied");
    if (answer == "missing") return error_reply(line, "No tab is open.", "noSuchTab");
    if (answer == "plain") return error_reply(line, "Parameter x is required.", std::nullopt);
    // An empty `answer` falls through to here: success with no tabs.
    return reply_with(line, Json{{"tabs", Json::array()}});
  });
  const std::string folder = runtime_.path();
  struct Case {
    std::string answer;
    std::string args;
    int status;
    std::string out;
    std::string err;
  };
  // The denied message holds a line break: the JSON shows it as `\n`, the error line as a space.
  // `-- --json` makes `--json` the command word, so its error is a usage error without JSON.
  const Case cases[] = {
      {"", "tabs", 0, "\n", ""},
      {"", "tabs --json", 0, "{\"tabs\":[]}\n", ""},
      {"denied", "tabs --json", 3,
       "{\"error\":{\"code\":\"permissionDenied\",\"message\":\"Agent permission \\\"tabs\\\"\\nis off.\"}}\n",
       "tvine: Agent permission \"tabs\" is off.\n"},
      {"denied", "tabs", 3, "", "tvine: Agent permission \"tabs\" is off.\n"},
      {"missing", "--json tabs", 1, "{\"error\":{\"code\":\"noSuchTab\",\"message\":\"No tab is open.\"}}\n",
       "tvine: No tab is open.\n"},
      {"plain", "tabs --json", 1, "", "tvine: Parameter x is required.\n"},
      {"", "-- --json", 1, "", "tvine: Unknown command --json. Run tvine help.\n"},
      {"", "tabs --bogus --json", 1, "", "tvine: Unknown option --bogus. Run tvine help.\n"},
      {"", "--version", 0, "1.0.1\n", ""},
  };
  for (const auto& c : cases) {
    answer = c.answer;
    const ProgramRun run = run_tvine(folder, c.args);
    EXPECT_EQ(run.status, c.status) << c.args << " / " << c.answer;
    EXPECT_EQ(run.out, c.out) << c.args << " / " << c.answer;
    EXPECT_EQ(run.err, c.err) << c.args << " / " << c.answer;
  }
}

}  // namespace
}  // namespace tv::cli
