/*
 * Runs the single-instance hand-off against a scripted server on a real socket and checks three
 * things: the outcome, the exact requests sent and the log. A test gives the server its replies by
 * method name, calls the hand-off with the server's target, then reads back the lines received.
 * The requests go out in the order ping, open, window, and the cases show at which of them a
 * failure ends the hand-off and at which it does not. The choice of the start-up id is tested
 * apart from this, without a socket.
 */
#include "app/start/handoff.h"

#include <gtest/gtest.h>

#include <future>

#include "core/control/control_protocol.h"
#include "core/testing/capture_logger.h"
#include "core/testing/control_test_server.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using namespace std::chrono_literals;
using tv::testing::CapturedRecord;
using tv::testing::CaptureLogger;
using tv::testing::ControlTestServer;
using tv::testing::TempDir;

// A token that is empty or not UTF-8 falls through to the start-up id instead of ending the
// search, and two empty values give no id rather than an empty one.
TEST(StartupId, ActivationTokenFirstWhenItQualifies) {
  struct Case {
    const char* what;
    std::optional<std::string> token;
    std::optional<std::string> startup;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases{
      {"token wins", "tok", "desk", "tok"},        {"empty token", "", "desk", "desk"},
      {"token not UTF-8", "\xFF", "desk", "desk"}, {"only the startup id", std::nullopt, "desk", "desk"},
      {"both empty", "", "", std::nullopt},        {"neither set", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Takes its argument by reference because the view returned points into the case's own string,
    // which outlives the call.
    auto view = [](const std::optional<std::string>& v) {
      return v ? std::optional<std::string_view>(*v) : std::nullopt;
    };
    EXPECT_EQ(startup_id_from(view(c.token), view(c.startup)), c.expected) << c.what;
  }
}

// A running instance: answers every method from `replies` by name ("result" for success, else
// the raw reply line), or never when the name maps to "hang", or closes on "close".
class RunningInstance {
 public:
  explicit RunningInstance(std::map<std::string, std::string> replies = {})
      : replies_(std::move(replies)),
        released_(release_.get_future().share()),
        server_(dir_.file("control.sock"), [this](const std::string& line) { return answer(line); }) {}
  // Lets go an answer() still waiting on "hang" before the members are destroyed; without this it
  // would still be blocked when server_ is torn down.
  ~RunningInstance() { release_.set_value(); }

  // The limits are far below the defaults: a "hang" case costs about 300 ms here instead of 30 s.
  HandOffTarget target(std::optional<std::string> startup_id = std::nullopt) const {
    return HandOffTarget{.socket_path = dir_.file("control.sock"),
                         .connect_timeout = 1s,
                         .reply_time_limit = 300ms,
                         .startup_id = std::move(startup_id)};
  }
  std::vector<std::string> lines() const { return server_.lines(); }

 private:
  std::optional<std::string> answer(const std::string& line) {
    const Json request = Json::parse(line);
    const auto method = request["method"].get<std::string>();
    const auto found = replies_.find(method);
    // A method without a scripted reply succeeds with an empty result under the request's own id,
    // so a test lists only the replies that differ.
    if (found == replies_.end()) return json_line(success_reply(request["id"], Json::object()));
    if (found->second == "hang") {
      released_.wait();
      return std::nullopt;
    }
    if (found->second == "close") return std::nullopt;
    // Scripted replies go out as they stand, so a test writes the id itself: with files, ping is
    // 1, open is 2 and window is 3.
    return found->second + "\n";
  }

  // The order of the members matters: server_ comes last, so the folder, the replies and the
  // future it uses exist before it starts and outlive it on destruction.
  TempDir dir_;
  std::map<std::string, std::string> replies_;
  std::promise<void> release_;
  std::shared_future<void> released_;
  ControlTestServer server_;
};

const CapturedRecord gave_up{log::Level::Warn, "tessaravine_lib", std::string(hand_off_gave_up_text)};

TEST(HandOff, SendsTheFilesThenBringsTheInstanceForward) {
  CaptureLogger logger;
  RunningInstance running;
  EXPECT_EQ(hand_off_to(running.target("tok-1"), {"/home/u/a.md", "/home/u/b \xC3\xA4.md"}),
            HandOffOutcome::HandedOver);
  // The lines are compared byte for byte, which fixes the ids, the order of the keys and the file
  // name's UTF-8 (C3 A4), sent unescaped.
  EXPECT_EQ(running.lines(),
            (std::vector<std::string>{
                R"({"id":1,"method":"ping","params":{}})",
                "{\"id\":2,\"method\":\"open\",\"params\":{\"paths\":[\"/home/u/a.md\",\"/home/u/b \xC3\xA4.md\"],"
                "\"focus\":true}}",
                R"({"id":3,"method":"window","params":{"action":"activate","startupId":"tok-1"}})",
            }));
  EXPECT_TRUE(logger.records().empty());
}

TEST(HandOff, WithoutFilesOnlyPingsAndActivates) {
  RunningInstance running;
  EXPECT_EQ(hand_off_to(running.target(), {}), HandOffOutcome::HandedOver);
  // With no files there is no open request, so window takes id 2. A missing start-up id is sent as
  // null, not left out.
  EXPECT_EQ(running.lines(), (std::vector<std::string>{
                                 R"({"id":1,"method":"ping","params":{}})",
                                 R"({"id":2,"method":"window","params":{"action":"activate","startupId":null}})",
                             }));
}

// An open that is answered with an error does not stop the hand-off, unlike one that times out:
// window still follows as the third request. The error to window leaves no record, so the log
// holds the open failure alone.
TEST(HandOff, FailedOpenIsLoggedAndTheWindowStillComes) {
  CaptureLogger logger;
  RunningInstance running(
      {{"open", R"({"id":2,"error":{"message":"'open' is turned off.","code":"permissionDenied"}})"},
       {"window", R"({"id":3,"error":{"message":"no window"}})"}});
  EXPECT_EQ(hand_off_to(running.target(), {"/a.md"}), HandOffOutcome::HandedOver);
  EXPECT_EQ(running.lines().size(), 3u);
  EXPECT_EQ(logger.records(),
            (std::vector<CapturedRecord>{{log::Level::Warn, "tessaravine_lib",
                                          "The running app could not open the files: 'open' is turned off."}}));
}

TEST(HandOff, GivesUpWhenTheRunningInstanceDoesNotAnswer) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> replies;
    std::size_t lines;
  };
  // The last number is how many requests arrive before the hand-off ends. Any failure at ping
  // stops it after 1; an open without an answer stops it after 2, and window is never sent.
  const std::vector<Case> cases{
      {"ping refused", {{"ping", R"({"id":1,"error":{"message":"busy"}})"}}, 1},
      {"closed at ping", {{"ping", "close"}}, 1},
      {"ping not answered in time", {{"ping", "hang"}}, 1},
      {"open not answered in time", {{"open", "hang"}}, 2},
  };
  for (const auto& c : cases) {
    CaptureLogger logger;
    RunningInstance running(c.replies);
    EXPECT_EQ(hand_off_to(running.target(), {"/a.md"}), HandOffOutcome::GaveUp) << c.what;
    EXPECT_EQ(running.lines().size(), c.lines) << c.what;
    EXPECT_EQ(logger.records(), std::vector<CapturedRecord>{gave_up}) << c.what;
  }
}

// By the time window is sent, open has succeeded, so neither a timeout nor a closed connection at
// that point changes the outcome or writes to the log.
TEST(HandOff, ARunningAppThatOpenedTheFilesButDoesNotComeForwardStillHasThem) {
  for (const char* reply : {"hang", "close"}) {
    CaptureLogger logger;
    RunningInstance running(std::map<std::string, std::string>{{"window", reply}});
    EXPECT_EQ(hand_off_to(running.target(), {"/a.md"}), HandOffOutcome::HandedOver) << reply;
    EXPECT_EQ(running.lines().size(), 3u) << reply;
    EXPECT_TRUE(logger.records().empty()) << reply;
  }
}

TEST(HandOff, GivesUpWhenNobodyListens) {
  CaptureLogger logger;
  TempDir dir;
  // No server is started, so the socket file does not exist and the connection is retried until
  // the 200 ms run out.
  const HandOffTarget target{.socket_path = dir.file("control.sock"), .connect_timeout = 200ms};
  EXPECT_EQ(hand_off_to(target, {"/a.md"}), HandOffOutcome::GaveUp);
  EXPECT_EQ(logger.records(), std::vector<CapturedRecord>{gave_up});
}

}  // namespace
}  // namespace tv::app
