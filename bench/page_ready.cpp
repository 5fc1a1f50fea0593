// From the start of the program to its page saying ready, beside a bare WebKitGTK window that
// loads an empty page from a custom scheme: the cost of everything the program does on top of
// showing a page. Both start alternately in the same environment; the medians and their ratio
// are printed (the goal is at most 1.15). Needs a display: without one it runs itself under
// xvfb-run. An argument names another build of the program to measure in place of this one.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int rounds = 5;
constexpr auto ready_limit = std::chrono::seconds(30);
constexpr double goal = 1.15;

struct Started {
  pid_t pid = -1;
  int output = -1;  // the child's standard output or standard error, as asked
};

// Starts `program` with `env`, its stream `which` (1 or 2) on a pipe; the other goes nowhere.
std::optional<Started> start(const std::string& program, const std::vector<std::string>& env, int which) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], which);
  posix_spawn_file_actions_addopen(&actions, which == 1 ? 2 : 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
  std::vector<char*> envp;
  for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (failed != 0) {
    close(pipe_fds[0]);
    return std::nullopt;
  }
  return Started{pid, pipe_fds[0]};
}

// Reads until a line holds `mark`; false at the end of the stream or after the limit.
bool wait_for(int fd, std::string_view mark, Clock::time_point deadline) {
  std::string seen;
  char buffer[4096];
  while (Clock::now() < deadline) {
    pollfd entry{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int ready = poll(&entry, 1, static_cast<int>(std::max<long long>(left, 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(got));
    if (seen.find(mark) != std::string::npos) return true;
  }
  return false;
}

void stop(const Started& child) {
  kill(child.pid, SIGTERM);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  close(child.output);
}

// Milliseconds from the start to the mark, or none when it never came.
std::optional<double> time_to_ready(const std::string& program, const std::vector<std::string>& env, int which,
                                    std::string_view mark) {
  const auto begin = Clock::now();
  const auto child = start(program, env, which);
  if (!child) return std::nullopt;
  const bool ready = wait_for(child->output, mark, begin + ready_limit);
  const auto end = Clock::now();
  stop(*child);
  if (!ready) return std::nullopt;
  return std::chrono::duration<double, std::milli>(end - begin).count();
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

// The environment both programs run in: this one, with a private home and the end-to-end
// tests' renderer settings.
std::vector<std::string> bench_env(const std::filesystem::path& home) {
  const std::vector<std::pair<std::string, std::string>> own = {
      {"HOME", home.string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"XDG_RUNTIME_DIR", (home / "runtime").string()},
      {"TMPDIR", (home / "tmp").string()},
      {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
      {"NO_AT_BRIDGE", "1"},
      // The program says when its page is ready through this test seam.
      {"TESSARAVINE_TEST_HOOKS", "link"},
  };
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    const auto name = text.substr(0, text.find('='));
    if (std::ranges::none_of(own, [&](const auto& pair) { return pair.first == name; })) env.emplace_back(text);
  }
  for (const auto& [name, value] : own) env.push_back(name + "=" + value);
  for (const auto* folder : {"config", "data", "cache", "runtime", "tmp"}) {
    std::filesystem::create_directories(home / folder);
  }
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
  return env;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : TESSARAVINE_APP;
  if (!std::getenv("DISPLAY")) {
    // xvfb-run finds a free display, starts the server and ends it with us.
    execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1280x800x24", argv[0], argc > 1 ? argv[1] : nullptr,
           nullptr);
    std::perror("page_ready_bench: xvfb-run");
    return 1;
  }
  char folder[] = "/tmp/tessaravine-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    std::perror("page_ready_bench: mkdtemp");
    return 1;
  }
  const std::filesystem::path home(folder);
  const auto env = bench_env(home);
  std::vector<double> ours, bare;
  for (int round = 0; round < rounds; ++round) {
    const auto bare_ms = time_to_ready(BARE_WEBVIEW, env, 1, "ready");
    const auto ours_ms = time_to_ready(program, env, 2, "Link: ready");
    if (!bare_ms || !ours_ms) {
      std::fprintf(stderr, "page_ready_bench: %s never said ready within %lld s\n", bare_ms ? "tessaravine" : "the bare web view",
                   static_cast<long long>(ready_limit.count()));
      std::filesystem::remove_all(home);
      return 1;
    }
    bare.push_back(*bare_ms);
    ours.push_back(*ours_ms);
  }
  std::filesystem::remove_all(home);
  const double ours_median = median(ours);
  const double bare_median = median(bare);
  const double ratio = ours_median / bare_median;
  std::printf("start to page ready, median of %d: tessaravine %.0f ms, bare WebKitGTK %.0f ms, ratio %.2f (goal <= %.2f)%s\n",
              rounds, ours_median, bare_median, ratio, goal, ratio <= goal ? "" : "  ABOVE THE GOAL");
  return 0;
}
