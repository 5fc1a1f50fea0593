/*
 * Tests the app link with real processes and sockets. The start tests place a script as the app
 * program, let call_app or a real tvine process spawn it, and read the file in which it recorded
 * its arguments, pid, session and streams. The call tests instead run a server inside the test
 * process, whose handler returns a reply line or nullopt to drop the request unanswered. Counting
 * the server's connections and lines shows whether a call reused its connection, was repeated or
 * never left.
 */
#include "tvine/link/app_link.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/base/sync.h"
#include "core/testing/files.h"
#include "tvine/testing/link_fixture.h"

namespace tv::cli {
namespace {

using testing::call_of;
using testing::error_reply;
using testing::LinkFixture;
using testing::reply_with;
using tv::testing::ControlTestServer;
using tv::testing::read_file;
using tv::testing::ScopedEnv;
using tv::testing::TempDir;
using tv::testing::write_file;

// A stand-in for the app: a script that records how it was started, then serves the default
// instance's control socket, answering every request (or, with `answer` false, none).
void write_fake_app(const std::string& path, const std::string& info_file, bool answer) {
  // In the format string doubled braces stand for single ones in the script, {0} is the info file
  // and {1} the Python word True or False. The script listens before it writes its info, and
  // renames the finished file into place, so whoever sees the file finds it complete and the
  // socket ready. Each request is logged before it is answered.
  write_file(path, fmt::format(R"(#!/usr/bin/python3
import json, os, socket, sys
path = os.path.join(os.environ["TMPDIR"], "tessaravine", "control.sock")
server = socket.socket(socket.AF_UNIX)
server.bind(path)
server.listen(4)
info = {{"argv": sys.argv[1:], "pid": os.getpid(), "sid": os.getsid(0),
        "streams": [os.readlink("/proc/self/fd/%d" % fd) for fd in (0, 1, 2)]}}
with open("{0}.tmp", "w") as out:
    json.dump(info, out)
os.rename("{0}.tmp", "{0}")
while True:
    connection, _ = server.accept()
    for line in connection.makefile("rb"):
        with open("{0}.requests", "a") as log:
            log.write(line.decode())
        if {1}:
            request = json.loads(line)
            reply = {{"id": request["id"], "result": {{"tabs": [], "activeTabId": None}}}}
            connection.sendall(json.dumps(reply).encode() + b"\n")
)",
                               info_file, answer ? "True" : "False"));
  // Without the execute bit find_app_program would pass over the script.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Waits for `path` to exist, with a limit that only matters when something is wrong.
bool wait_for_file(const std::string& path) {
  // 1000 rounds of 10 ms, so about 10 s at most.
  for (int i = 0; i < 1000; ++i) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A zombie keeps its /proc entry, so this turns true only once the process has been reaped as well
// as ended.
bool wait_until_gone(pid_t pid) {
  for (int i = 0; i < 1000; ++i) {
    if (!std::filesystem::exists(fmt::format("/proc/{}", pid))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

char process_state(pid_t pid) {
  const auto stat = read_file(fmt::format("/proc/{}/stat", pid));
  if (!stat) return '?';
  // The state letter follows the program name, which stands in parentheses and may itself contain
  // ")". Hence the last one is sought: in "42 (a) b) S 1" it is the one after "b", and two
  // characters on is 'S'.
  return (*stat)[stat->rfind(')') + 2];
}

class AppStartTest : public LinkFixture {
 protected:
  ~AppStartTest() override {
    // The script serves forever in a session of its own, so nothing else would end it. No info
    // file means that no app got as far as recording its pid.
    if (const auto info = read_file(info_file_)) ::kill(Json::parse(*info)["pid"].get<pid_t>(), SIGKILL);
  }
  // Call it only when the file exists, for instance after an answered call: the script accepts
  // connections only after writing it.
  [[nodiscard]] Json info() const { return Json::parse(*read_file(info_file_)); }

  std::string info_file_ = runtime_.path() + "/app-info.json";
};

TEST_F(AppStartTest, StartsTheAppInTheBackgroundWhenNobodyListens) {
  write_fake_app(apps_.path() + "/Tessaravine", info_file_, true);
  AppLink link = make_link();
  const auto tabs = call_app(link, "listTabs", Json::object());
  ASSERT_TRUE(tabs) << tabs.error().message;
  // The text comparison also relies on Json keeping the order of keys as received.
  EXPECT_EQ(tabs->dump(), R"({"tabs":[],"activeTabId":null})");

  const Json started = info();
  EXPECT_EQ(started["argv"], Json::array({"--background"}));
  EXPECT_EQ(started["streams"], Json::array({"/dev/null", "/dev/null", "/dev/null"}));
  // A session of its own, and so a process group of its own.
  EXPECT_EQ(started["sid"], started["pid"]);

  // Once the app quits, nothing is left of it while this process goes on.
  const pid_t app = started["pid"].get<pid_t>();
  ASSERT_EQ(::kill(app, SIGTERM), 0);
  // Needs the reaper thread of spawn_app: the app is a child of this process and would otherwise
  // stay as a zombie.
  EXPECT_TRUE(wait_until_gone(app)) << "state " << process_state(app);
}

TEST_F(AppStartTest, FindsTheLowerCaseNameButNoFolderOrNonProgram) {
  // A folder with the right name and a file with a longer one must both be passed over. The folder
  // stays for the second half, so the search has to go on to the lower-case name.
  std::filesystem::create_directories(apps_.path() + "/Tessaravine");
  write_file(apps_.path() + "/tessaravine.txt", "");
  EXPECT_EQ(find_app_program(apps_.path()), std::nullopt);
  write_fake_app(apps_.path() + "/tessaravine", info_file_, true);
  EXPECT_EQ(find_app_program(apps_.path()), apps_.path() + "/tessaravine");

  AppLink link = make_link();
  ASSERT_TRUE(call_app(link, "listTabs", Json::object()));
  EXPECT_EQ(info()["argv"], Json::array({"--background"}));
}

TEST_F(AppStartTest, TheAppOutlivesTvinesProcessGroup) {
  // With no answer given, tvine is still waiting when it is killed.
  write_fake_app(apps_.path() + "/Tessaravine", info_file_, false);
  ScopedEnv app_dir("TESSARAVINE_APP_DIR", apps_.path());
  // The child moves into a process group of its own, so that the kill below hits tvine and not the
  // test runner. Exit code 127 would mean that tvine could not be executed.
  const pid_t tvine = ::fork();
  if (tvine == 0) {
    ::setpgid(0, 0);
    ::execl(TESSARAVINE_TVINE_PROGRAM, "tvine", "tabs", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(tvine, 0);
  // The request reached the app, which holds it unanswered: tvine is waiting.
  ASSERT_TRUE(wait_for_file(info_file_ + ".requests"));
  // The info file is already there, as the script writes it before it accepts the first request.
  const pid_t app = info()["pid"].get<pid_t>();

  // A negative pid signals the whole process group.
  ASSERT_EQ(::kill(-tvine, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(tvine, &status, 0), tvine);
  EXPECT_TRUE(WIFSIGNALED(status));
  // Signal 0 only tests that the process exists, which holds for a zombie too, hence the state
  // check after it.
  EXPECT_EQ(::kill(app, 0), 0);
  EXPECT_NE(process_state(app), 'Z');
  EXPECT_NE(::getpgid(app), tvine);
}

TEST_F(AppStartTest, RefusesAFolderWithoutTheProgramOrARelativeOne) {
  AppLink link = make_link();
  auto result = call_app(link, "listTabs", Json::object());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), failure(fmt::format("The Tessaravine program was not found in {}.", apps_.path())));

  // A program under a relative folder is never run from the working folder.
  const auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(apps_.path());
  std::filesystem::create_directories("rel");
  // A runnable program is really there, so the refusal can only come from the folder being
  // relative.
  write_fake_app(apps_.path() + "/rel/Tessaravine", info_file_, true);
  link.app_folder = "rel";
  result = call_app(link, "listTabs", Json::object());
  link.app_folder = "";
  const auto empty = call_app(link, "listTabs", Json::object());
  // Restored before the assertions, since a failing ASSERT returns at once and would leave later
  // tests in the wrong folder.
  std::filesystem::current_path(old_cwd);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "The Tessaravine program was not found in rel.");
  ASSERT_FALSE(empty);
  // The folder in the message is empty; the dot is the end of the sentence.
  EXPECT_EQ(empty.error().message, "The Tessaravine program was not found in .");
  EXPECT_FALSE(std::filesystem::exists(info_file_));
}

TEST_F(AppStartTest, WithoutADisplayTheAppIsNotStarted) {
  write_fake_app(apps_.path() + "/Tessaravine", info_file_, true);
  // One variable is empty and the other unset, so both ways of having no display are covered.
  ScopedEnv no_display("DISPLAY", "");
  ScopedEnv no_wayland("WAYLAND_DISPLAY", std::nullopt);
  AppLink link = make_link();
  const auto result = call_app(link, "listTabs", Json::object());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "Tessaravine is not running, and tvine cannot start it without a display (DISPLAY or WAYLAND_DISPLAY).");
  EXPECT_FALSE(std::filesystem::exists(info_file_));
}

TEST_F(AppStartTest, AnAppThatNeverListensFailsAfterTheStartLimit) {
  // Starts without error but never makes a socket, so only the deadline can end the call.
  write_file(apps_.path() + "/Tessaravine", "#!/bin/sh\nexit 0\n");
  std::filesystem::permissions(apps_.path() + "/Tessaravine", std::filesystem::perms::owner_all);
  AppLink link = make_link();
  link.limits.start_wait = std::chrono::milliseconds(300);
  const auto result = call_app(link, "listTabs", Json::object());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), failure("Tessaravine did not start within 0.3 s."));
}

TEST(AppFolder, TheVariableWhenNotBlankElseTvinesFolder) {
  EXPECT_EQ(app_folder_from("/opt/tv", "/usr/bin/tvine"), "/opt/tv");
  EXPECT_EQ(app_folder_from(" /opt/tv ", "/usr/bin/tvine"), " /opt/tv ");  // used as it stands
  EXPECT_EQ(app_folder_from("rel", "/usr/bin/tvine"), "rel");              // refused when looked in
  EXPECT_EQ(app_folder_from(" \t", "/usr/bin/tvine"), "/usr/bin");
  EXPECT_EQ(app_folder_from("", "/usr/bin/tvine"), "/usr/bin");
  // For a program directly under the root the folder is "/", not an empty string, which would be
  // refused.
  EXPECT_EQ(app_folder_from(std::nullopt, "/tvine"), "/");
  EXPECT_EQ(app_folder_from(std::nullopt, std::nullopt), "");

  ScopedEnv blank("TESSARAVINE_APP_DIR", "  ");
  // The running program is the test itself, so its own folder is expected.
  EXPECT_EQ(make_app_link().app_folder, std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
}

class CallTest : public LinkFixture {};

TEST_F(CallTest, ANullResultIsOkAndTheConnectionIsKept) {
  ControlTestServer server(socket_path_, [](const std::string& line) { return reply_with(line, nullptr); });
  AppLink link = make_link();
  EXPECT_EQ(call_app(link, "closeTab", Json{{"tabId", "t1"}}), Json({{"ok", true}}));
  EXPECT_EQ(call_app(link, "closeTab", Json{{"tabId", "t2"}}), Json({{"ok", true}}));
  // Two requests over one connection: it went back into the link after the first answer.
  EXPECT_EQ(server.connections(), 1);
  EXPECT_EQ(server.lines().size(), 2U);
}

TEST_F(CallTest, TheErrorCodeStaysUntilTheNextCall) {
  int calls = 0;
  ControlTestServer server(socket_path_, [&](const std::string& line) -> std::optional<std::string> {
    // The first reply carries a code, the second is an error without one, and the third succeeds.
    if (++calls == 1) return error_reply(line, "No tab with id \"t9\".", "noSuchTab");
    if (calls == 2) return error_reply(line, "Parameter tabId is required.", std::nullopt);
    return reply_with(line, Json{{"ok", true}});
  });
  AppLink link = make_link();
  auto result = call_app(link, "focusTab", Json{{"tabId", "t9"}});
  EXPECT_EQ(result.error(), failure("No tab with id \"t9\"."));
  EXPECT_EQ(last_error_code(), "noSuchTab");
  // Read twice to show that reading does not clear it.
  EXPECT_EQ(last_error_code(), "noSuchTab");
  EXPECT_FALSE(call_app(link, "focusTab", Json::object()));
  EXPECT_EQ(last_error_code(), std::nullopt);
  // Plants a stale code, which a successful call must clear too.
  set_error_code("noSuchTab");
  EXPECT_TRUE(call_app(link, "focusTab", Json{{"tabId", "t1"}}));
  EXPECT_EQ(last_error_code(), std::nullopt);
  // The two error replies did not cost the connection.
  EXPECT_EQ(server.connections(), 1);
}

TEST_F(CallTest, ABrokenConnectionIsRepairedOnlyWhenRepeatingIsHarmless) {
  struct Case {
    std::string method;
    Json params;
    int closes;             // requests in a row that the server drops unanswered
    std::string error;      // empty: succeeds
    std::size_t requests;   // that reached the server
  };
  // A read-only call dropped once is repeated and succeeds, so two requests arrive. Dropped twice,
  // it fails, still after two. The changing calls are not repeated, so a single request arrives.
  const Case cases[] = {
      {"listTabs", Json::object(), 1, "", 2},
      {"editor", Json{{"tabId", "t1"}, {"op", "getSelection"}}, 1, "", 2},
      {"listTabs", Json::object(), 2, "Tessaravine closed the connection.", 2},
      {"open", Json{{"paths", Json::array({"/a.md"})}}, 1,
       "Tessaravine closed the connection during open, so it may have run. Check the result before you try again.", 1},
      {"editor", Json{{"tabId", "t1"}, {"op", "replace"}}, 1,
       "Tessaravine closed the connection during editor replace, so it may have run. Check the result before you try "
       "again.",
       1},
  };
  for (const auto& c : cases) {
    int dropped = 0;
    // Binding a Unix socket fails while its path exists, and each case starts a server on the same
    // one.
    std::filesystem::remove(socket_path_);
    ControlTestServer server(socket_path_, [&](const std::string& line) -> std::optional<std::string> {
      // Counts every request, not only the dropped ones: with closes = 1 the first sees 0 and is
      // dropped, the second sees 1 and is answered.
      if (dropped++ < c.closes) return std::nullopt;
      return reply_with(line, Json{{"done", true}});
    });
    AppLink link = make_link();
    const auto result = call_app(link, c.method, c.params);
    if (c.error.empty()) {
      EXPECT_EQ(result, Json({{"done", true}})) << c.method;
    } else {
      EXPECT_EQ(result.error(), failure(c.error)) << c.method;
    }
    EXPECT_EQ(server.lines().size(), c.requests) << c.method;
    // A repeat must carry the same method and parameters as the first attempt.
    for (const auto& line : server.lines()) EXPECT_EQ(call_of(line), c.method + " " + c.params.dump());
  }
}

TEST_F(CallTest, ACallWhoseRequestCouldNotBeWrittenIsMadeAgain) {
  ControlTestServer server(socket_path_, [](const std::string& line) { return reply_with(line, Json{{"tabs", Json::array()}}); });
  AppLink link = make_link();
  ASSERT_TRUE(call_app(link, "listTabs", Json::object()));
  // The app went away after answering: the next write fails before anything is sent.
  ASSERT_EQ(::shutdown(link.connection->fd(), SHUT_WR), 0);
  const auto opened = call_app(link, "open", Json{{"paths", Json::array({"/a.md"})}, {"create", false}});
  ASSERT_TRUE(opened) << opened.error().message;
  const auto lines = server.lines();
  // One line for listTabs and one for "open": the failed write delivered nothing.
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(call_of(lines[1]), R"(open {"paths":["/a.md"],"create":false})");
  EXPECT_EQ(server.connections(), 2);
}

TEST_F(CallTest, AnAppThatDoesNotAnswerFailsAfterTheAnswerLimit) {
  std::promise<void> release;
  // Shared, so that each copy of the handler can wait on the same release.
  std::shared_future<void> released = release.get_future().share();
  ControlTestServer server(socket_path_, [released](const std::string& line) -> std::optional<std::string> {
    released.wait();
    return reply_with(line, nullptr);
  });
  AppLink link = make_link();
  link.limits.answer = std::chrono::milliseconds(200);
  const auto result = call_app(link, "save", Json{{"tabId", "t1"}});
  // Released before the assertions: a failing one would return with the handler still blocked.
  release.set_value();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), failure("Tessaravine did not answer within 0.2 s (method save). It may still run it: "
                                    "check the result before you try again."));
  // The abandoned worker still owns the connection, so the next call has to open a new one.
  EXPECT_FALSE(link.connection.has_value());
}

TEST_F(CallTest, NoThreadForTheCallMeansNothingIsSent) {
  ControlTestServer server(socket_path_, [](const std::string& line) { return reply_with(line, nullptr); });
  AppLink link = make_link();
  // Armed after the server is set up, so that the failure meets the call's own worker thread.
  tv::testing::fail_next_thread_starts(1, EAGAIN);
  const auto result = call_app(link, "listTabs", Json::object());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "tvine could not start the call of listTabs: the system has no thread for it. Nothing was sent.");
  EXPECT_TRUE(server.lines().empty());
  // The connection had been made, but was lost with the worker that never ran.
  EXPECT_FALSE(link.connection.has_value());
}

TEST(ReadOnlyCalls, OnlyCallsThatChangeNothing) {
  EXPECT_TRUE(is_read_only_call("resolveTab", Json::object()));
  EXPECT_TRUE(is_read_only_call("listTabs", Json::object()));
  EXPECT_TRUE(is_read_only_call("getSettings", Json::object()));
  EXPECT_TRUE(is_read_only_call("editor", Json{{"op", "read"}}));
  EXPECT_TRUE(is_read_only_call("editor", Json{{"op", "outline"}}));
  EXPECT_TRUE(is_read_only_call("editor", Json{{"op", "getSelection"}}));
  EXPECT_FALSE(is_read_only_call("editor", Json{{"op", "flush"}}));
  // An op that is not a string must give false; reading it as a string without the type check
  // would throw.
  EXPECT_FALSE(is_read_only_call("editor", Json{{"op", 1}}));
  EXPECT_FALSE(is_read_only_call("editor", Json::object()));
  EXPECT_FALSE(is_read_only_call("open", Json::object()));
  // Methods that are not listed count as changing something, whatever their name suggests.
  EXPECT_FALSE(is_read_only_call("ping", Json::object()));
}

}  // namespace
}  // namespace tv::cli
