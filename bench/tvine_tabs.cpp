// `tvine tabs --json` as a whole process against one running control server, beside a minimal
// client process making the same `listTabs` call (connect, one line out, one line in). The goal:
// tvine's median at most twice the minimal client's. Run by hand: `build/bench/tvine_tabs_bench`.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/strict_json.h"
#include "core/control/control_channel.h"
#include "core/control/line_reader.h"
#include "core/control/unix_socket.h"
#include "core/testing/control_test_server.h"
#include "core/testing/temp_dir.h"

// Measures two kinds of child process in turn against a control server held in this process, then
// prints both medians in microseconds and their ratio. The program is its own minimal client: the
// parent starts it again with `--client`, and that child makes one call and exits. Parent and
// children meet at the socket path derived from the environment, so the parent sets that up before
// it starts the server or a child.
extern char** environ;

namespace {

constexpr int runs = 200;

// The minimal client: what any program must do for one call.
int minimal_client() {
  const auto address = tv::unix_address(tv::control_socket_path(std::nullopt));
  auto socket = tv::unix_stream_socket();
  if (!address || !socket) return 2;
  if (::connect(socket->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return 2;
  if (!tv::send_all(socket->get(), "{\"id\":1,\"method\":\"listTabs\",\"params\":{}}\n")) return 2;
  tv::LineReader reader(socket->get());
  std::string line;
  const auto status = reader.read_line(line);
  // No value means the read failed, and End that the stream closed without a line; either becomes
  // exit code 2, which stops the parent's run.
  if (!status || *status == tv::LineReader::Status::End) return 2;
  std::fwrite(line.data(), 1, line.size(), stdout);
  return 0;
}

double run_once(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The clock starts after the argument and file action setup and stops once the child is reaped,
  // so a sample covers spawn, run and exit.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  // posix_spawn does not search PATH, so the first argument must be a path to the program.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::exit(2);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const auto took = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  // A child that failed early would give a short time and pull the median down, so one failure
  // ends the whole benchmark.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", args[0].c_str());
    std::exit(2);
  }
  return std::chrono::duration<double, std::micro>(took).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // Needs at least one value. With 200 samples this is index 100, the upper of the two middle
  // ones.
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the setup below, so the child uses the inherited TMPDIR and the parent's server.
  if (argc > 1 && std::string(argv[1]) == "--client") return minimal_client();

  // Declared before the server, so the folder outlives it.
  tv::testing::TempDir runtime;
  ::setenv("TMPDIR", runtime.path().c_str(), 1);
  ::unsetenv("TESSARAVINE_INSTANCE");
  ::mkdir(tv::control_runtime_dir().c_str(), 0700);
  const std::string answer = R"({"activeTabId":"t1","tabs":[{"tabId":"t1","path":"/w/a.md","title":"a.md",)"
                             R"("dirty":false,"active":true,"deletedOnDisk":false,"mode":"markdown","tooLarge":false}]})";
  tv::testing::ControlTestServer server(tv::control_socket_path(std::nullopt), [&](const std::string& line) {
    // The request's id is echoed as JSON, so id 1 gives `{"id":1,"result":...}`, and the newline
    // ends the line the client waits for.
    return std::optional<std::string>("{\"id\":" + tv::Json::parse(line)["id"].dump() + ",\"result\":" + answer + "}\n");
  });

  std::vector<double> tvine;
  std::vector<double> client;
  // Alternating the two lets a drift in machine load fall on both medians.
  for (int i = 0; i < runs; ++i) {
    tvine.push_back(run_once({TESSARAVINE_TVINE_PROGRAM, "tabs", "--json"}));
    client.push_back(run_once({argv[0], "--client"}));
  }
  const double tvine_median = median(tvine);
  const double client_median = median(client);
  std::printf("tvine tabs --json  median %8.0f us\nminimal client     median %8.0f us\nratio %.2f (goal <= 2)\n",
              tvine_median, client_median, tvine_median / client_median);
  return 0;
}
