/*
 * Checks opening end to end with real files in a temporary directory and a shell that has panes
 * but no page. Messages meant for the page collect in the editor link's queue, where sent() takes
 * them out, so a test can see what one step sent. Tests that care about a single step first empty
 * the queue and then compare tab list, active tab and messages. Error dialogs are replaced by a
 * capture function, and thread starts can be made to fail. The last test races two threads over
 * one path.
 */
#include "app/shell/open_documents.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "app/shell/error_message.h"
#include "app/shell/tabs_panes.h"
#include "app/testing/test_shell.h"
#include "core/base/channel.h"
#include "core/base/sync.h"
#include "core/settings/view_modes.h"
#include "core/testing/capture_logger.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using tv::testing::CaptureLogger;
using tv::testing::TempDir;
using tv::testing::write_file;

// "é" composed (NFC) and decomposed (NFD).
constexpr std::string_view composed_name = "caf\xc3\xa9.md";
// The same visible name in other bytes: c3 a9 is one code point, while 65 cc 81 is a plain e
// followed by a combining accent. The names are 8 and 9 bytes long and become equal only after
// normalisation.
constexpr std::string_view decomposed_name = "cafe\xcc\x81.md";

// The default layout is set because opening and showing a tab also work on the panes.
std::shared_ptr<Shell> shell_with_panes() {
  ShellState state;
  state.panes = default_layout();
  return app::testing::bare_shell(std::move(state));
}

// A sparse file one byte over the limit: nothing is read, only its size is seen.
void write_too_large(const std::string& path) {
  write_file(path, "");
  // One byte over the limit already reads as 51 MB in the expected messages, so the size is
  // rounded up and never looks equal to the limit of 50 MB.
  std::filesystem::resize_file(path, max_document_bytes + 1);
}

// Folds success and failure into one string, so that a table of cases can compare message and code
// in a single check. An error without a code name prints as "no code".
std::string describe(const std::expected<std::string, ControlError>& opened) {
  if (opened) return "tab";
  return fmt::format("{} [{}]", opened.error().message, error_code_name(opened.error().code).value_or("no code"));
}

// Each test gets a fresh directory and shell. The directory is declared first, so the fixture lets
// go of the shell before the directory is destroyed.
class OpenDocuments : public ::testing::Test {
 protected:
  std::expected<std::string, ControlError> open(std::string_view path, bool focus = true,
                                                std::optional<Json> view_state = std::nullopt,
                                                std::optional<std::string_view> mode = std::nullopt) {
    return open_path_in_tab(*shell_, path, focus, std::move(view_state), mode);
  }

  // Each call returns only what was queued since the last one. The clear after the move matters,
  // because a moved-from vector has no guaranteed content.
  std::vector<Json> sent() {
    auto link = lock(shell_->editor.link);
    std::vector<Json> out = std::move(link->queue);
    link->queue.clear();
    return out;
  }

  static std::vector<Json> of_type(const std::vector<Json>& messages, std::string_view type) {
    std::vector<Json> out;
    for (const Json& message : messages) {
      if (message.at("type") == type) out.push_back(message);
    }
    return out;
  }

  // Gives the tabs in list order, with an untitled one written as "untitled " and its id, so that
  // one comparison covers number, order and kind of the tabs.
  std::vector<std::string> tab_paths() {
    std::vector<std::string> paths;
    for (const Tab& tab : lock(shell_->state)->tabs.tabs) paths.push_back(tab.path.value_or("untitled " + tab.id));
    return paths;
  }

  // Returns a copy, made while the lock is held, so a test can look at it later without the lock.
  // The id must belong to an open tab.
  Tab tab(const std::string& id) { return *find_tab(lock(shell_->state)->tabs.tabs, id); }

  TempDir dir_;
  std::shared_ptr<Shell> shell_ = shell_with_panes();
};

TEST_F(OpenDocuments, PathsOpenOrAreRefusedAsTheirFilesAre) {
  write_file(dir_.file("c.md"), "# C\n");
  std::filesystem::create_directory(dir_.file("b"));
  write_file(dir_.file("notes.xyz"), "plain words");
  write_file(dir_.file("data.tsv"), "a\tb\n");
  // The length is given because the text holds a zero byte; without it the string would end after
  // the "a".
  write_file(dir_.file("nul.md"), std::string("a\0b", 3));
  write_too_large(dir_.file("big.md"));
  // A plain blocking open of a pipe for reading waits for a writer, and none comes here. The case
  // therefore also shows that the open is refused instead of hanging.
  ASSERT_EQ(::mkfifo(dir_.file("pipe.md").c_str(), 0600), 0);
  std::filesystem::create_directory(dir_.file("folder.md"));
  // The byte ff cannot occur in UTF-8. The expected message shows U+FFFD (ef bf bd) in its place,
  // while the check itself sees the raw bytes.
  const std::string bad_name = dir_.file("bad\xff.md");
  write_file(bad_name, "text");
  // A stored mode for this file, so that its case takes the stored_view_mode value and not the
  // default for the path.
  remember_view_mode(lock(shell_->state)->view_modes, dir_.file("data.tsv"), "plain");

  // A refused path leaves opened_path and mode empty; the loop stops at the outcome for it.
  struct Case {
    std::string path;
    std::string outcome;  // "tab", or the error with its code
    std::string opened_path = {};
    std::string mode = {};
  };
  // The paths run in this order in one shell, so the tabs of the accepted ones add up. "b/../c.md"
  // is accepted because normalising turns it into the absolute path of c.md.
  const std::vector<Case> cases{
      {"c.md", "The path must be absolute: \"c.md\". [no code]"},
      {"", "The path must be absolute: \"\". [no code]"},
      {dir_.file("b/../c.md"), "tab", dir_.file("c.md"), "markdown"},
      {dir_.file("notes.xyz"), "tab", dir_.file("notes.xyz"), "plain"},
      {dir_.file("data.tsv"), "tab", dir_.file("data.tsv"), "plain"},
      {dir_.file("big.md"), "big.md is 51\u00a0MB. Tessaravine opens files up to 50\u00a0MB. [fileTooLarge]"},
      {dir_.file("nul.md"),
       "nul.md is not a text file that Tessaravine can read, so it stays unchanged. [fileNotText]"},
      {dir_.file("pipe.md"),
       "pipe.md is not a text file that Tessaravine can read, so it stays unchanged. [fileNotText]"},
      {dir_.file("folder.md"),
       "folder.md is not a text file that Tessaravine can read, so it stays unchanged. [fileNotText]"},
      {dir_.file("missing.md"), "No such file or directory [no code]"},
      {bad_name, "bad\xef\xbf\xbd.md has a name that is not UTF-8, so Tessaravine cannot open it. [no code]"},
  };
  for (const Case& c : cases) {
    const auto opened = open(c.path);
    EXPECT_EQ(describe(opened), c.outcome) << c.path;
    if (!opened) continue;
    EXPECT_EQ(tab(*opened).path, c.opened_path);
    EXPECT_EQ(tab(*opened).mode, c.mode) << c.path;
  }
  // Three of the eleven cases open, and their tabs stand in the order of the cases.
  EXPECT_EQ(tab_paths(), (std::vector<std::string>{dir_.file("c.md"), dir_.file("notes.xyz"), dir_.file("data.tsv")}))
      << "a refused path makes no tab";
}

TEST_F(OpenDocuments, APathInAnotherUnicodeFormFocusesTheOpenTabWithoutReadingAgain) {
  const std::string composed = dir_.file(composed_name);
  write_file(composed, "first");
  const auto first = open(composed, false);
  ASSERT_TRUE(first);
  (void)open_untitled_tab(*shell_, true);
  // The new content makes a second read visible: disk_text would then no longer be "first".
  write_file(composed, "changed on disk");
  (void)sent();

  // No file was written under these bytes. The untitled tab is in front now, so the focus change
  // can be seen as well.
  const auto again = open(dir_.file(decomposed_name), true);
  ASSERT_EQ(again, first);
  const auto messages = sent();
  EXPECT_TRUE(of_type(messages, "open").empty()) << "no second tab, no reread";
  EXPECT_EQ(of_type(messages, "show").at(0)["docId"], *first);
  EXPECT_EQ(tab(*first).disk_text, "first");
  EXPECT_EQ(lock(shell_->state)->tabs.active, *first);
}

TEST_F(OpenDocuments, AModeForAnOpenTabIsCheckedBeforeItShows) {
  write_file(dir_.file("a.md"), "a");
  write_file(dir_.file("b.md"), "b");
  const auto a = open(dir_.file("a.md"));
  const auto b = open(dir_.file("b.md"));
  (void)sent();
  // check_view_mode refuses this before the open tab is even looked up, so tab a keeps its mode
  // and b stays in front.
  const auto refused = open(dir_.file("a.md"), true, std::nullopt, "table");
  EXPECT_EQ(describe(refused),
            "a.md cannot show as a table. The table view is only for .csv and .tsv files. [no code]");
  EXPECT_EQ(lock(shell_->state)->tabs.active, *b) << "not focused";
  EXPECT_EQ(tab(*a).mode, "markdown");
  // An empty queue shows that the refusal told the page nothing.
  EXPECT_EQ(sent(), std::vector<Json>{});

  // The same call with a mode the file allows returns the existing id, changes the mode and brings
  // the tab to the front.
  EXPECT_EQ(open(dir_.file("a.md"), true, std::nullopt, "plain"), a);
  EXPECT_EQ(tab(*a).mode, "plain");
  EXPECT_EQ(lock(shell_->state)->tabs.active, *a);
}

TEST_F(OpenDocuments, TheOpenMessageDescribesTheTab) {
  Tab tab;
  tab.id = "t4";
  tab.path = "/notes/Plan.MD";
  tab.mode = "markdown";
  tab.version = 2;
  // Compared as text, so the order of the keys counts too. The extension "MD" comes out as "md",
  // while the path keeps its case; viewState and recovery are absent, not null.
  EXPECT_EQ(open_message(tab, "# Plan\n", std::nullopt).dump(),
            R"({"type":"open","docId":"t4","text":"# Plan\n","path":"/notes/Plan.MD","dir":"/notes",)"
            R"("mode":"markdown","fileType":"md","tooLarge":false,"version":2})");
  tab.view_state = Json{{"tables", Json::object()}};
  const Json with_all = open_message(tab, "", Json{{"text", "kept"}, {"cause", "writeFailed"}});
  EXPECT_EQ(with_all["viewState"], *tab.view_state);
  EXPECT_EQ(with_all["recovery"], (Json{{"text", "kept"}, {"cause", "writeFailed"}}));

  Tab untitled;
  untitled.id = "t5";
  untitled.mode = "markdown";
  const Json message = open_message(untitled, "", std::nullopt);
  // The keys are present with null, unlike viewState and recovery, which are left out.
  EXPECT_EQ(message["path"], nullptr);
  EXPECT_EQ(message["dir"], nullptr);
  EXPECT_EQ(message["fileType"], nullptr);

  const std::vector<std::pair<std::string, std::optional<std::string>>> folders{
      {"/a.md", "/"}, {"/x/y/a.md", "/x/y"}, {"/", std::nullopt}, {"a.md", std::nullopt}};
  for (const auto& [path, folder] : folders) EXPECT_EQ(document_folder(path), folder) << path;
}

TEST_F(OpenDocuments, RefusalsOfAListAreLoggedAndShownInOneMessage) {
  write_file(dir_.file("one.md"), "1");
  write_too_large(dir_.file("two.md"));
  write_file(dir_.file("three.csv"), "a,b\n");
  write_file(dir_.file("four.md"), std::string("\0", 1));
  // The message is shown on another thread, so it comes back through a channel on which the test
  // can wait.
  auto [sender, messages] = make_channel<std::pair<std::string, std::string>>();
  // The sender is held by a shared pointer, so copies of the callback feed the same channel.
  app::testing::capture_error_messages([sender = std::make_shared<Sender<std::pair<std::string, std::string>>>(
                                            std::move(sender))](std::string title, std::string text) {
    (void)sender->send({std::move(title), std::move(text)});
  });

  CaptureLogger logger;
  const std::vector<std::string> paths{dir_.file("one.md"), dir_.file("two.md"), dir_.file("three.csv"),
                                       dir_.file("four.md"), dir_.file("gone.md")};
  const auto ids = open_paths(*shell_, paths, true, {});
  // Five paths, three failures: a refusal does not stop the files after it, and the ids hold only
  // the two successes.
  ASSERT_EQ(ids.size(), 2U);
  EXPECT_EQ(tab(ids[0]).path, dir_.file("one.md"));
  EXPECT_EQ(tab(ids[1]).path, dir_.file("three.csv"));
  EXPECT_EQ(tab_paths(), (std::vector<std::string>{dir_.file("one.md"), dir_.file("three.csv")}));

  // Waits at most 30 seconds and goes on as soon as the message arrives.
  const auto shown = messages.recv_for(std::chrono::seconds(30));
  // Taken off before the ASSERT, which would leave the test at once and keep the capture in place
  // for later tests.
  app::testing::capture_error_messages({});
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->first, "Cannot open");
  EXPECT_EQ(shown->second,
            "two.md is 51\u00a0MB. Tessaravine opens files up to 50\u00a0MB.\n\n"
            "four.md is not a text file that Tessaravine can read, so it stays unchanged.")
      << "a missing file is only logged";
  std::vector<std::string> warnings;
  for (const auto& record : logger.records()) {
    if (record.level == log::Level::Warn) warnings.push_back(record.target + " " + record.message);
  }
  // All three failures are logged in path order, including the missing file that the message
  // leaves out.
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "tessaravine_lib::shell Cannot open " + dir_.file("two.md") +
                              ": two.md is 51\u00a0MB. Tessaravine opens files up to 50\u00a0MB.",
                          "tessaravine_lib::shell Cannot open " + dir_.file("four.md") +
                              ": four.md is not a text file that Tessaravine can read, so it stays unchanged.",
                          "tessaravine_lib::shell Cannot open " + dir_.file("gone.md") + ": No such file or directory",
                      }));
  EXPECT_TRUE(open_paths(*shell_, {}, true, {}).empty());
  EXPECT_FALSE(messages.recv_for(std::chrono::milliseconds(50))) << "nothing more to show";
}

TEST_F(OpenDocuments, WithoutItsThreadTheMessageIsLoggedAndNotShown) {
  write_too_large(dir_.file("big.md"));
  write_file(dir_.file("ok.md"), "ok");
  std::atomic<int> shown{0};
  app::testing::capture_error_messages([&](std::string, std::string) { ++shown; });
  CaptureLogger logger;
  // Makes the next thread start fail with EAGAIN, whose system text is the "Resource temporarily
  // unavailable" expected below.
  tv::testing::fail_next_thread_starts(1, EAGAIN);
  const std::vector<std::string> paths{dir_.file("big.md"), dir_.file("ok.md")};
  EXPECT_EQ(open_paths(*shell_, paths, true, {}).size(), 1U) << "the open goes on";
  // The callback refers to the local counter, so it has to go before the test ends.
  app::testing::capture_error_messages({});
  EXPECT_EQ(shown, 0);
  const auto records = logger.records();
  // Searches all records, because the refusal of big.md is logged as well.
  EXPECT_TRUE(std::ranges::any_of(records, [](const auto& record) {
    return record.level == log::Level::Error && record.target == "tessaravine_core::sync" &&
           record.message == "Cannot start the thread tessaravine-message: Resource temporarily unavailable";
  }));
}

TEST_F(OpenDocuments, ALonePristineUntitledTabGivesWayOnlyToAFileWithFocus) {
  write_file(dir_.file("a.md"), "a");
  write_file(dir_.file("b.md"), "b");
  const std::string untitled = open_untitled_tab(*shell_, true);
  const auto a = open(dir_.file("a.md"), false);
  EXPECT_EQ(tab_paths(), (std::vector<std::string>{"untitled " + untitled, dir_.file("a.md")})) << "no focus: stays";
  EXPECT_EQ(lock(shell_->state)->tabs.active, untitled);

  // Alone again, then replaced by a file that opens with the focus.
  {
    // Removes the tab directly from list and panes, which leaves the untitled tab alone without
    // running a real close.
    auto state = lock(shell_->state);
    (void)remove_tab_at(state->tabs, *tab_index(state->tabs.tabs, *a));
    remove_tab_from_panes(state->panes, *a);
  }
  (void)sent();
  const auto b = open(dir_.file("b.md"), true);
  ASSERT_TRUE(b);
  EXPECT_EQ(tab_paths(), (std::vector<std::string>{dir_.file("b.md")}));
  const auto messages = sent();
  EXPECT_EQ(of_type(messages, "close").at(0)["docId"], untitled);
  // Several tabState messages may be queued, one from removing the untitled tab and one from the
  // end of add_file_tab; the last holds the final state.
  const Json state = of_type(messages, "tabState").back();
  EXPECT_EQ(state["activeTabId"], *b);
  EXPECT_EQ(state["tabs"].size(), 1U);
  EXPECT_EQ(state["layout"]["tabIds"], Json::array({*b}));
}

TEST_F(OpenDocuments, AnUntitledTabTypedInStaysBesideTheFile) {
  write_file(dir_.file("a.md"), "a");
  const std::string untitled = open_untitled_tab(*shell_, true);
  {
    auto state = lock(shell_->state);
    // The tab is empty again, but the flag alone keeps it from counting as pristine, so it is not
    // removed.
    find_tab(state->tabs.tabs, untitled)->had_text = true;  // typed in and deleted again
  }
  ASSERT_TRUE(open(dir_.file("a.md"), true));
  EXPECT_EQ(tab_paths(), (std::vector<std::string>{"untitled " + untitled, dir_.file("a.md")}));
}

TEST_F(OpenDocuments, RememberedTableSizesComeBackOnce) {
  const std::string path = dir_.file("data.csv");
  write_file(path, "a,b\n1,2\n");
  const Json tables{{"0|a,b", Json{{"w", Json::array({80, 90})}, {"h", Json::array()}}}};
  // Two entries, so the test can tell taking out the opened path's entry from clearing the whole
  // table.
  lock(shell_->state)->settings.closed_tables =
      Json{{path, Json{{"tables", tables}, {"closed", 5}}}, {"/other.csv", Json{{"tables", tables}, {"closed", 6}}}};

  const auto first = open(path);
  ASSERT_TRUE(first);
  // Only the sizes reach the page; the "closed" value of the entry is left behind.
  EXPECT_EQ(of_type(sent(), "open").at(0)["viewState"], (Json{{"tables", tables}}));
  EXPECT_EQ(lock(shell_->state)->settings.closed_tables,
            (Json{{"/other.csv", Json{{"tables", tables}, {"closed", 6}}}}));

  // Closed and opened again without a new close step: nothing is left to restore.
  {
    auto state = lock(shell_->state);
    (void)remove_tab_at(state->tabs, *tab_index(state->tabs.tabs, *first));
    remove_tab_from_panes(state->panes, *first);
  }
  ASSERT_TRUE(open(path));
  EXPECT_FALSE(of_type(sent(), "open").at(0).contains("viewState"));

  // A view state of the caller wins, and the entry is used up all the same.
  write_file(dir_.file("other.csv"), "x\n");
  const Json given{{"scroll", 4}};
  lock(shell_->state)->settings.closed_tables = Json{{dir_.file("other.csv"), Json{{"tables", tables}, {"closed", 6}}}};
  ASSERT_TRUE(open(dir_.file("other.csv"), true, given));
  EXPECT_EQ(of_type(sent(), "open").at(0)["viewState"], given);
  EXPECT_EQ(lock(shell_->state)->settings.closed_tables, std::nullopt) << "the empty map is removed";
}

TEST_F(OpenDocuments, TwoThreadsOpeningOneFileLeaveOneTab) {
  // The outcome depends on timing, so the race runs twenty times, each with a new shell and file.
  // If both threads miss the first lookup and read the file, the second one to lock in
  // add_file_tab finds the tab of the first and returns its id.
  for (int round = 0; round < 20; ++round) {
    const auto shell = shell_with_panes();
    const std::string path = dir_.file(fmt::format("race{}.md", round));
    write_file(path, "race");
    // Each thread writes only its own result, and both are read after the joins, so they need no
    // lock.
    std::expected<std::string, ControlError> first, second;
    std::thread one([&] { first = open_path_in_tab(*shell, path, true, std::nullopt, std::nullopt); });
    std::thread two([&] { second = open_path_in_tab(*shell, path, true, std::nullopt, std::nullopt); });
    one.join();
    two.join();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(lock(shell->state)->tabs.tabs.size(), 1U) << "round " << round;
  }
}

}  // namespace
}  // namespace tv::app
