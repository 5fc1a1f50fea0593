// A tool call through a running `tvine mcp`, measured at the client's pipes, beside the same
// control call made through the app link in one process. The app is a small control server in
// this process that answers `listTabs` and an editor `read` of a small or a 1 MiB document, so
// what is measured is the server's own part: reading the request, the tool, the link, the pretty
// result and the escaped answer line. Targets: the 1 MiB read_document at most 1.2 times the
// link's call, list_tabs at most 1.5 times: the `*_ratio` runs make both calls in turn, so that the
// machine's load falls on both alike, and print the medians and their ratio beside the goal.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/strict_json.h"
#include "core/base/sys_path.h"
#include "core/control/control_channel.h"
#include "core/control/line_reader.h"
#include "core/testing/control_test_server.h"
#include "tvine/link/app_link.h"
#include "tvine/link/link_calls.h"

extern char** environ;

namespace {

using tv::Json;

std::string document_of(std::int64_t bytes) {
  std::string text;
  while (static_cast<std::int64_t>(text.size()) < bytes) text += "A line of the document, with some words in it.\n";
  text.resize(static_cast<std::size_t>(bytes));
  return text;
}

// The app's part: one runtime folder, one server, answers made once.
class Bench {
 public:
  explicit Bench(std::int64_t document_bytes) {
    char folder[] = "/tmp/tessaravine-mcp-bench.XXXXXX";
    runtime_ = ::mkdtemp(folder);
    ::setenv("TMPDIR", runtime_.c_str(), 1);
    ::mkdir(tv::control_runtime_dir().c_str(), 0700);
    const Json read{{"text", document_of(document_bytes)},
                    {"selection", {{"anchor", {{"line", 1}, {"column", 1}}}}},
                    {"dirty", false}};
    read_result_ = read.dump();
    server_ = std::make_unique<tv::testing::ControlTestServer>(
        tv::control_socket_path(std::nullopt), [this](const std::string& line) -> std::optional<std::string> {
          const Json request = Json::parse(line);
          const std::string id = request["id"].dump();
          if (request["method"] == "editor") return "{\"id\":" + id + ",\"result\":" + read_result_ + "}\n";
          return "{\"id\":" + id +
                 R"(,"result":{"tabs":[{"tabId":"t1","path":"/w/a.md"}],"activeTabId":"t1"}})"
                 "\n";
        });
  }
  ~Bench() {
    server_.reset();
    std::filesystem::remove_all(runtime_);
  }

 private:
  std::string runtime_;
  std::string read_result_;
  std::unique_ptr<tv::testing::ControlTestServer> server_;
};

// `tvine mcp` as a child on two pipes.
class McpChild {
 public:
  McpChild() {
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    char program[] = TESSARAVINE_TVINE_PROGRAM;
    char word[] = "mcp";
    char* argv[] = {program, word, nullptr};
    if (::posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
    reader_ = std::make_unique<tv::LineReader>(out_);
  }
  ~McpChild() {
    ::close(in_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(out_);
  }

  // One request line out, its answer line back.
  std::size_t round_trip(const std::string& line) {
    if (!tv::sys::write_all(in_, line)) std::abort();
    if (!reader_->read_line(answer_)) std::abort();
    return answer_.size();
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::unique_ptr<tv::LineReader> reader_;
  std::string answer_;
};

std::string tool_call(std::string_view name, const Json& arguments) {
  return Json{{"jsonrpc", "2.0"},
              {"id", 1},
              {"method", "tools/call"},
              {"params", {{"name", name}, {"arguments", arguments}}}}
             .dump() +
         "\n";
}

void mcp_list_tabs(benchmark::State& state) {
  Bench app(16);
  McpChild child;
  const std::string line = tool_call("list_tabs", Json::object());
  for (auto _ : state) benchmark::DoNotOptimize(child.round_trip(line));
}
BENCHMARK(mcp_list_tabs)->UseRealTime();

void link_list_tabs(benchmark::State& state) {
  Bench app(16);
  tv::cli::AppLink link = tv::cli::make_app_link();
  for (auto _ : state) benchmark::DoNotOptimize(tv::cli::link_list_tabs(link));
}
BENCHMARK(link_list_tabs)->UseRealTime();

void mcp_read_document(benchmark::State& state) {
  Bench app(state.range(0));
  McpChild child;
  const std::string line = tool_call("read_document", Json{{"tabId", "t1"}});
  for (auto _ : state) benchmark::DoNotOptimize(child.round_trip(line));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(mcp_read_document)->Arg(1 << 10)->Arg(1 << 20)->UseRealTime();

void link_read_document(benchmark::State& state) {
  Bench app(state.range(0));
  tv::cli::AppLink link = tv::cli::make_app_link();
  for (auto _ : state) benchmark::DoNotOptimize(tv::cli::link_editor(link, "t1", "read"));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(link_read_document)->Arg(1 << 10)->Arg(1 << 20)->UseRealTime();

// The median of the times, in milliseconds.
double median_ms(std::vector<double> times) {
  std::ranges::sort(times);
  return times.empty() ? 0.0 : times[times.size() / 2];
}

// One tool call through `tvine mcp`, then the link's own call, each iteration; the medians of both
// and their ratio are the counters.
template <class LinkCall>
void ratio_run(benchmark::State& state, const std::string& line, LinkCall link_call, double goal) {
  // Each road with a server of its own, as the test server takes one connection at a time: the
  // child keeps the runtime folder it started with, the link takes the second one.
  Bench for_child(state.range(0));
  McpChild child;
  Bench for_link(state.range(0));
  tv::cli::AppLink link = tv::cli::make_app_link();
  std::vector<double> mcp;
  std::vector<double> direct;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(child.round_trip(line));
    const auto between = Clock::now();
    benchmark::DoNotOptimize(link_call(link));
    const auto end = Clock::now();
    mcp.push_back(std::chrono::duration<double, std::milli>(between - start).count());
    direct.push_back(std::chrono::duration<double, std::milli>(end - between).count());
  }
  const double mcp_median = median_ms(mcp);
  const double link_median = median_ms(direct);
  state.counters["mcp_ms"] = mcp_median;
  state.counters["link_ms"] = link_median;
  state.counters["ratio"] = link_median > 0 ? mcp_median / link_median : 0.0;
  state.counters["goal"] = goal;
}

void read_document_ratio(benchmark::State& state) {
  ratio_run(
      state, tool_call("read_document", Json{{"tabId", "t1"}}),
      [](tv::cli::AppLink& link) { return tv::cli::link_editor(link, "t1", "read"); }, 1.2);
}
BENCHMARK(read_document_ratio)->Arg(1 << 20)->UseRealTime()->MinTime(3.0);

void list_tabs_ratio(benchmark::State& state) {
  ratio_run(
      state, tool_call("list_tabs", Json::object()),
      [](tv::cli::AppLink& link) { return tv::cli::link_list_tabs(link); }, 1.5);
}
BENCHMARK(list_tabs_ratio)->Arg(16)->UseRealTime()->MinTime(3.0);

}  // namespace
