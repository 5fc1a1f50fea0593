/*
 * Checks how opened addresses become local paths and how open and exit events act with and without
 * a shell. The events are built by hand and passed straight to on_run_event. A detached app has no
 * Shell state and stands for the time before the setup, while bare_shell supplies an app that has
 * one. The pending list is a static shared by the whole process, so the tests that look at it
 * empty it first.
 */
#include "app/window/run_events.h"

#include <gtest/gtest.h>

#include "app/testing/test_shell.h"
#include "core/testing/capture_logger.h"

namespace tv::app {
namespace {

TEST(OpenedUrlsToPaths, KeepsTheLocalPathsOfFileUrls) {
  const std::vector<std::string> urls{
      "file:///home/u/notes.md",
      "https://example.com/a.md",
      "file:///tmp/a%20b/%C3%BCber.txt",
      "file://server/share/x.md",
      "not a url",
      "file://localhost/tmp/local.md",
      "mailto:someone@example.com",
  };
  // The escapes %20 and %C3%BC come out as a space and ü. The host localhost counts as local, the
  // host server does not, and text that is no URL is passed over without ending the loop.
  EXPECT_EQ(opened_urls_to_paths(urls),
            (std::vector<std::string>{"/home/u/notes.md", "/tmp/a b/über.txt", "/tmp/local.md"}));
  EXPECT_TRUE(opened_urls_to_paths({"https://example.com/", "ftp://x/y"}).empty());
}

TEST(OpenedUrlsToPaths, SkipsPathsThatAreNotUtf8WithALogLine) {
  tv::testing::CaptureLogger logger;
  // Read as text, each would name /tmp/notes\uFFFD.md, another file.
  const std::vector<std::string> urls{
      "file:///tmp/notes%FF.md",
      "file:///tmp/notes\xFF.md",
      "file:///tmp/notes%EF%BF%BD.md",
  };
  // The third address spells U+FFFD itself in valid UTF-8 (EF BF BD), so it names a real file and
  // stays.
  EXPECT_EQ(opened_urls_to_paths(urls), std::vector<std::string>{"/tmp/notes\xEF\xBF\xBD.md"});
  std::vector<std::string> lines;
  for (const auto& record : logger.records()) lines.push_back(record.message);
  // The first line shows the decoded path, since %FF is valid text until it is decoded. The second
  // shows the whole address, because its raw byte FF fails the check before any parsing.
  const std::vector<std::string> expected{
      "The opened file /tmp/notes\xEF\xBF\xBD.md is not valid UTF-8 and is skipped.",
      "The opened file file:///tmp/notes\xEF\xBF\xBD.md is not valid UTF-8 and is skipped.",
  };
  EXPECT_EQ(lines, expected);
}

TEST(RunEvents, FilesHandedOverBeforeTheSetupWaitForIt) {
  tv::testing::CaptureLogger logger;
  const auto app = tvfw::testing::detached_app();
  (void)take_pending_system_opens();
  // The logged number counts the addresses as they arrive, so this event logs 2 files but queues
  // one path.
  tvfw::RunEvent first(tvfw::RunEvent::Kind::Opened, std::nullopt, {"file:///a.md", "https://example.com/"});
  on_run_event(app, first);
  tvfw::RunEvent second(tvfw::RunEvent::Kind::Opened, std::nullopt, {"file:///b%20c.md"});
  on_run_event(app, second);

  // Paths of separate events are appended in order of arrival, and taking them leaves an empty
  // list behind.
  EXPECT_EQ(take_pending_system_opens(), (std::vector<std::string>{"/a.md", "/b c.md"}));
  EXPECT_TRUE(take_pending_system_opens().empty());
  const auto records = logger.records();
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0], (tv::testing::CapturedRecord{log::Level::Info, "tessaravine_lib",
                                                     "Open event with 2 files, before the setup."}));
  EXPECT_EQ(records[1].message, "Open event with 1 files, before the setup.");
}

TEST(RunEvents, AnOpenEventWithoutFilesStartsNoThreadOnceTheShellExists) {
  tv::testing::CaptureLogger logger;
  const auto shell = testing::bare_shell();
  (void)take_pending_system_opens();
  // A thread start would fail and say so.
  ::tv::testing::fail_next_thread_starts(1, EAGAIN);
  // The web address yields no path, so the handler returns before it spawns a thread; with a shell
  // present nothing is queued either.
  tvfw::RunEvent event(tvfw::RunEvent::Kind::Opened, std::nullopt, {"https://example.com/a.md"});
  on_run_event(shell->app, event);
  ::tv::testing::fail_next_thread_starts(0, 0);
  const auto records = logger.records();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].message, "Open event with 1 files, app ready.");
  EXPECT_TRUE(take_pending_system_opens().empty());
}

TEST(RunEvents, ExitRequestsThatGoAhead) {
  const auto shell = testing::bare_shell();
  const auto no_shell = tvfw::testing::detached_app();
  struct Case {
    std::string_view name;
    const tvfw::AppHandle* app;
    std::optional<int> code;
  };
  // A code lets the request pass even when it is 0, because the handler asks whether there is one,
  // not what it is. In the last case only the missing shell lets it through.
  const Case cases[] = {
      {"the application ends itself", &shell->app, 0},
      {"a failed start", &shell->app, 101},
      {"before the setup", &no_shell, std::nullopt},
  };
  for (const Case& c : cases) {
    tvfw::RunEvent event(tvfw::RunEvent::Kind::ExitRequested, c.code);
    on_run_event(*c.app, event);
    EXPECT_FALSE(event.exit_prevented()) << c.name;
  }
  // While the quit work runs, a second request passes through.
  shell->exiting = true;
  // Without a code and with a shell this request would be held back; the exiting flag alone lets
  // it pass.
  tvfw::RunEvent again(tvfw::RunEvent::Kind::ExitRequested);
  on_run_event(shell->app, again);
  EXPECT_FALSE(again.exit_prevented());
}

}  // namespace
}  // namespace tv::app
