// The update schedule on a scripted clock, and the page's update commands.

#include <gtest/gtest.h>

#include <cerrno>

#include "app/testing/update_shell.h"
#include "app/updates/update_command.h"
#include "app/updates/updater.h"
#include "core/base/sync.h"
#include "core/i18n/translations.h"
#include "core/testing/capture_logger.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using namespace std::chrono_literals;
using testing::update_shell;
using tv::testing::CaptureLogger;
using tv::testing::TempDir;

// A clock that answers each wait from a script (and Closed after it), keeping the time the
// schedule waited until and the times at which it started checks.
struct ScriptedClock {
  // One answer to one wait of the schedule. run_update_schedule asks for a pause, gets the next
  // step's wake and then decides whether to call its check callback; the clock notes both sides,
  // so days pass without real waiting. The command tests further down use no clock and set the
  // shell's state directly.
  struct Step {
    ScheduleWake wake;
    std::chrono::seconds after;  // how long into the wait the wake comes (the whole wait on a time-out)
  };
  std::vector<Step> script;
  std::size_t next = 0;
  // Time since the schedule started, moved forward by wait() alone.
  std::chrono::seconds now{0};
  std::vector<std::chrono::seconds> waits;
  std::vector<std::chrono::seconds> checks;

  ScheduleWake wait(std::chrono::seconds timeout) {
    // Noted before the script is looked at, so the wait that ends in Closed is recorded too and
    // even an empty script leaves one entry.
    waits.push_back(timeout);
    // Once the script is used up, the answer stays Closed, which is what ends the schedule's loop.
    if (next == script.size()) return ScheduleWake::Closed;
    const Step step = script[next++];
    // A time-out lasts the whole wait that was asked for and ignores `after`. A signal 2 s into
    // the first wait of 5 s puts the clock at 2 s.
    now += step.wake == ScheduleWake::Timeout ? timeout : step.after;
    return step.wake;
  }
};

TEST(UpdateSchedule, ChecksFiveSecondsAfterStartThenDailyOrWhenWokenWhileTheModeChecksByItself) {
  using W = ScheduleWake;
  struct Case {
    std::string name;
    std::optional<std::string> mode;
    // Whether a downloaded package is already held in the shell, which stops the schedule from
    // checking.
    bool package_waits;
    std::vector<ScriptedClock::Step> script;
    std::vector<std::chrono::seconds> checks;
    int woken_lines;  // "woken, but the mode does not check by itself"
  };
  // The times add up from the start: 5 s, then 5 + 86'400 = 86'405 s, then 172'805 s. A wake 3600
  // s into the day checks at 3605 s and begins a new full day, so the next check is at 90'005 s
  // and not at 86'405 s. A time-out in a mode that does not check passes silently; only a signal
  // is answered with the log line.
  const std::vector<Case> cases{
      {"notify: 5 s, then every day",
       "notify",
       false,
       {{W::Timeout, 0s}, {W::Timeout, 0s}, {W::Timeout, 0s}},
       {5s, 86'405s, 172'805s},
       0},
      {"automatic checks too", "automatic", false, {{W::Timeout, 0s}}, {5s}, 0},
      {"woken before the first 5 s", "notify", false, {{W::Signal, 2s}, {W::Timeout, 0s}}, {2s, 86'402s}, 0},
      {"woken during the day starts a check and a new day",
       "notify",
       false,
       {{W::Timeout, 0s}, {W::Signal, 3600s}, {W::Timeout, 0s}},
       {5s, 3605s, 90'005s},
       0},
      {"manual never checks", "manual", false, {{W::Timeout, 0s}, {W::Timeout, 0s}}, {}, 0},
      {"no mode chosen never checks", std::nullopt, false, {{W::Timeout, 0s}}, {}, 0},
      {"manual, woken, says so", "manual", false, {{W::Signal, 1s}, {W::Timeout, 0s}}, {}, 1},
      {"a waiting package holds the checks", "automatic", true, {{W::Timeout, 0s}, {W::Signal, 10s}}, {}, 1},
      {"closed at once", "notify", false, {}, {}, 0},
  };
  for (const auto& c : cases) {
    const TempDir data;
    const auto shell = update_shell(data.path(), c.mode);
    // The bytes do not matter, only that there is a package.
    if (c.package_waits) *lock_downloaded_update(*shell) = std::vector<std::uint8_t>{1, 2, 3};
    ScriptedClock clock{.script = c.script};
    CaptureLogger logger;
    // The callback does no real check and just notes the clock's time, which is therefore the
    // moment the schedule decided to check.
    run_update_schedule(
        *shell, [&](std::chrono::seconds timeout) { return clock.wait(timeout); },
        [&] { clock.checks.push_back(clock.now); });
    EXPECT_EQ(clock.checks, c.checks) << c.name;
    // Also guards front() below, which must not be called on an empty list.
    ASSERT_FALSE(clock.waits.empty()) << c.name;
    EXPECT_EQ(clock.waits.front(), 5s) << c.name;
    // Only the first wait is short. This holds after a signal and in the modes that never check,
    // so a later change of mode finds the schedule still running.
    for (std::size_t i = 1; i < clock.waits.size(); ++i) EXPECT_EQ(clock.waits[i], 86'400s) << c.name;
    int woken = 0;
    for (const auto& record : logger.records()) {
      woken += record.message == "Update schedule woken, but the mode does not check by itself." ? 1 : 0;
    }
    EXPECT_EQ(woken, c.woken_lines) << c.name;
  }
}

TEST(UpdateSchedule, AfterTheUsersOwnCheckDropsThePackageTheScheduleChecksAgain) {
  const TempDir data;
  const auto shell = update_shell(data.path(), "automatic");
  *lock_downloaded_update(*shell) = std::vector<std::uint8_t>{1};
  int checks = 0;
  int waits = 0;
  run_update_schedule(
      *shell,
      [&](std::chrono::seconds) {
        // The user's check, between the first and the second pass, drops the package.
        if (waits++ == 1) lock_downloaded_update(*shell)->reset();
        // Waits one to three time out and the fourth closes. The package is still there after the
        // first, is gone by the end of the second, and so the second and third passes check.
        return waits <= 3 ? ScheduleWake::Timeout : ScheduleWake::Closed;
      },
      [&] { ++checks; });
  EXPECT_EQ(checks, 2);
}

// Several cases meet more than one reason for refusal at once, and the expected text shows which
// one is tested first.
TEST(UpdateCommand, RefusesInTheOrderOfItsChecks) {
  const TempDir data;
  const OfferedUpdate update{.version = "1.0.2", .notes = std::nullopt, .raw_json = Json::object()};
  struct Case {
    std::string name;
    Json params;
    InstallKind kind;
    bool available;
    bool downloaded;
    bool busy;
    std::string refusal;
  };
  // The expected texts come from the translations, so a change of wording does not break the test.
  const auto text = [](std::string_view key) { return translate(key); };
  // For a download the order is the kind of installation, then the offer, then the busy flag: the
  // first two download cases are busy as well but get the earlier reason. A restart needs both the
  // offer and the package. Action names are compared exactly, and a missing or non-text action
  // counts as an empty one.
  const std::vector<Case> cases{
      {"check while one runs",
       {{"action", "check"}},
       InstallKind::CanInstall,
       true,
       true,
       true,
       text("native.updates.check_already_running")},
      {"download on a copy that cannot install itself, with an update",
       {{"action", "download"}},
       InstallKind::ReadOnly,
       true,
       false,
       true,
       text("native.updates.cannot_install_itself")},
      {"download with nothing checked",
       {{"action", "download"}},
       InstallKind::CanInstall,
       false,
       false,
       true,
       text("native.updates.nothing_to_download")},
      {"download while a check runs",
       {{"action", "download"}},
       InstallKind::CanInstall,
       true,
       false,
       true,
       text("native.updates.check_already_running")},
      {"restart before a download",
       {{"action", "restart"}},
       InstallKind::CanInstall,
       true,
       false,
       false,
       text("native.updates.no_update_ready")},
      {"restart without an update",
       {{"action", "restart"}},
       InstallKind::CanInstall,
       false,
       true,
       false,
       text("native.updates.no_update_ready")},
      {"a capital letter",
       {{"action", "Check"}},
       InstallKind::CanInstall,
       true,
       true,
       false,
       "Unknown update action \"Check\"."},
      {"no action", Json::object(), InstallKind::CanInstall, true, true, false, "Unknown update action \"\"."},
      {"an action that is no text",
       {{"action", 1}},
       InstallKind::CanInstall,
       true,
       true,
       false,
       "Unknown update action \"\"."},
  };
  for (const auto& c : cases) {
    const auto shell = update_shell(data.path(), "notify", c.kind);
    if (c.available) *lock_available_update(*shell) = update;
    if (c.downloaded) *lock_downloaded_update(*shell) = std::vector<std::uint8_t>{1};
    shell->update_busy.store(c.busy);
    const auto result = update_command(shell, c.params);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message, c.refusal) << c.name;
    EXPECT_EQ(result.error().code, ErrorCode::None) << c.name;
    // A refusal must leave the flag as it was: clearing it would let a second job start beside the
    // running one, and setting it would block later commands.
    EXPECT_EQ(shell->update_busy.load(), c.busy) << c.name;
  }
}

TEST(UpdateCommand, AnInstallThreadThatCannotStartIsAnError) {
  const TempDir data;
  const auto shell = update_shell(data.path(), "notify", InstallKind::CanInstall);
  *lock_available_update(*shell) = OfferedUpdate{.version = "1.0.2", .notes = std::nullopt, .raw_json = {}};
  *lock_downloaded_update(*shell) = std::vector<std::uint8_t>{1};
  CaptureLogger logger;
  // Set right before the command, so that the one failing start is that of the install thread.
  tv::testing::fail_next_thread_starts(1, EAGAIN);
  const auto result = update_command(shell, {{"action", "restart"}});
  ASSERT_FALSE(result);
  // Compares just the part up to the thread's name; the reason after the colon is left open.
  EXPECT_TRUE(result.error().message.starts_with("Cannot start the thread tessaravine-update-install: "))
      << result.error().message;
  // The program goes on running after this failure, so it must not be left marked as exiting.
  EXPECT_FALSE(shell->exiting.load());
}

}  // namespace
}  // namespace tv::app
