/*
 * Exercises the rename of a tab's file and the name check it starts from, on real files in a
 * temporary folder. A table covers the name rules; the remaining tests share a fixture that opens
 * three files in tabs and plays the page. The rename runs on a second thread while the test thread
 * answers its page requests and records what was asked and sent. The tests then compare the disk,
 * the tab, the watch table and the recorded messages, so a refused rename can be told from one
 * that stopped halfway.
 */
#include "app/shell/rename_tab_file.h"

#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/editor/editor_requests.h"
#include "app/editor/page_messages.h"
#include "app/shell/open_documents.h"
#include "app/shell/tabs_panes.h"
#include "app/testing/fake_page.h"
#include "app/testing/test_shell.h"
#include "core/base/paths.h"
#include "core/settings/view_modes.h"
#include "core/testing/capture_logger.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"
#include "core/watch/watcher.h"

namespace tv::app {
namespace {

namespace fs = std::filesystem;
using tv::testing::CaptureLogger;
using tv::testing::read_file;
using tv::testing::TempDir;
using tv::testing::write_file;

// Folds both results into one string, so the table can hold accepted names and refusals in a
// single column.
std::string described(const std::expected<std::string, ControlError>& name) {
  return name ? *name : "error: " + name.error().message;
}

// Where an input breaks several rules, the expected text fixes which one answers: ".." gets the
// message about the final dot. The reserved names are matched without regard to case and with or
// without an extension, while "con2" passes. The length limit is 255 with the extension counted:
// 252 characters plus ".md" fit, 253 plus ".md" make 256 and do not.
TEST(CheckedFileName, FollowsTheNameRulesInOrder) {
  // The table's text: a breakable space after "contain", no-break spaces inside the list.
  const std::string chars_message =
      "error: File names cannot contain \\\u00A0/\u00A0:\u00A0*\u00A0?\u00A0\"\u00A0<\u00A0>\u00A0|";
  const struct {
    std::string requested;
    std::string old_name;
    std::string expected;
  } cases[] = {
      {"notes", "a.txt", "notes.txt"},
      {"notes", "README", "notes.md"},
      {"  plan.md \t", "a.md", "plan.md"},
      {"plan.markdown", "a.md", "plan.markdown"},
      {"", "a.md", "error: The name is empty."},
      {" \t ", "a.md", "error: The name is empty."},
      {"a/b", "a.md", "error: Give a file name, not a path."},
      {"a\\b", "a.md", "error: Give a file name, not a path."},
      {"a\tb", "a.md", chars_message},
      {"why?", "a.md", chars_message},
      {"a:b", "a.md", chars_message},
      {"a.", "a.md", "error: The name cannot end with a dot."},
      {"..", "a.md", "error: The name cannot end with a dot."},
      {"con.md", "a.md", "error: Windows does not allow the name con."},
      {"Con.txt", "a.md", "error: Windows does not allow the name Con."},
      {"lpt9", "a.md", "error: Windows does not allow the name lpt9."},
      {"con2.md", "a.md", "con2.md"},
      {std::string(252, 'x') + ".md", "a.md", std::string(252, 'x') + ".md"},
      {std::string(253, 'x') + ".md", "a.md", "error: The name is too long."},
      {std::string(252, 'x'), "a.md", std::string(252, 'x') + ".md"},
      {std::string(253, 'x'), "a.md", "error: The name is too long."},  // the added extension counts
  };
  for (const auto& c : cases) {
    // The input is cut to 20 characters in a failure message, since some of the names run past
    // 250.
    EXPECT_EQ(described(checked_file_name(c.requested, c.old_name)), c.expected) << c.requested.substr(0, 20);
  }
}

// A.md, data.md and b.md in one folder, open in tabs, on a watcher that polls; the page is
// loaded and answers the editor's reads with `editor_text_`.
class RenameTabFile : public ::testing::Test {
 protected:
  // The files exist and the watcher is in place before the tabs are opened. The order A.md,
  // data.md, b.md matters as well, because some tests reach a tab by its index.
  RenameTabFile() {
    for (const char* name : {"A.md", "data.md", "b.md"}) write_file(dir_.file(name), "on disk\n");
    ShellState state;
    state.panes = default_layout();
    shell_ = app::testing::bare_shell(std::move(state), dir_.file("unsaved"));
    auto [signal, signals] = make_channel<PollSignal>();
    // Keeps the receiving end of the poll channel alive as long as the fixture; no test reads from
    // it.
    polls_.emplace(std::move(signals));
    *lock_watcher(*shell_) = FileWatcher{.poll_signal = std::move(signal),
                                         .commands = std::nullopt,
                                         .table = std::make_shared<WatchTable>(),
                                         .poll_only = true};
    a_ = *open_path_in_tab(*shell_, dir_.file("A.md"), true, std::nullopt, std::nullopt);
    data_ = *open_path_in_tab(*shell_, dir_.file("data.md"), true, std::nullopt, std::nullopt);
    b_ = *open_path_in_tab(*shell_, dir_.file("b.md"), true, std::nullopt, std::nullopt);
    testing::load_page(shell_->editor, page_);
    // Drops what opening the tabs and loading the page sent, so that the first rename starts with
    // an empty queue.
    while (page_->try_next()) {
    }
  }

  // Renames with the page answering; the messages the page got besides the requests land in
  // `sent_`, the ops it was asked in `asked_`.
  std::expected<void, ControlError> rename(const std::string& id, std::string_view name,
                                           std::function<void()> before = {}) {
    // Cleared on each call, so both lists describe the latest rename alone.
    sent_.clear();
    asked_.clear();
    // The rename blocks until the page answers, so it needs a thread of its own while this one
    // plays the page. The lambda borrows the parameters by reference, which holds because the
    // function does not return before the rename has ended.
    auto done = std::async(std::launch::async, [&] { return rename_tab_file(*shell_, id, name, before); });
    while (true) {
      if (auto message = page_->try_next()) {
        if ((*message)["type"] != "request") {
          sent_.push_back(std::move(*message));
          continue;
        }
        const std::string op = (*message)["op"];
        asked_.push_back(op);
        // A "read" gets the editor's text; another request, such as "flush", is merely
        // acknowledged with a null result.
        Json answer = op == "read" ? Json{{"result", {{"text", editor_text_}}}} : Json{{"result", nullptr}};
        answer["type"] = "response";
        // The request's own id is echoed back, which ties the answer to the call that waits for
        // it.
        answer["reqId"] = (*message)["reqId"];
        route_response(shell_->editor, std::get<ResponseMessage>(*read_page_message(answer)));
      } else if (done.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready) {
        while (auto rest = page_->try_next()) sent_.push_back(std::move(*rest));
        // The rename has ended by now, so the drain just above also caught messages sent after the
        // last look at the queue.
        return done.get();
      }
    }
  }

  // The id must belong to an open tab: the lookup is dereferenced unchecked.
  std::optional<std::string> path_of(const std::string& id) {
    auto state = lock(shell_->state);
    return find_tab(state->tabs.tabs, id)->path;
  }
  std::string mode_of(const std::string& id) {
    auto state = lock(shell_->state);
    return find_tab(state->tabs.tabs, id)->mode;
  }
  // Looks the path up by its key in the polled table, where watches of a poll-only watcher are
  // found.
  bool watched(const std::string& path) {
    auto watcher = lock_watcher(*shell_);
    auto table = lock(*(*watcher)->table);
    return table->polled.contains(path_key(path));
  }
  std::vector<std::string> sent_types() {
    std::vector<std::string> types;
    for (const Json& message : sent_) types.push_back(message["type"]);
    return types;
  }
  static std::string error_of(const std::expected<void, ControlError>& result) {
    return result ? "success" : result.error().message;
  }

  // Declared first and so destroyed last: the folder outlives the shell that works in it.
  TempDir dir_;
  std::shared_ptr<Shell> shell_;
  std::shared_ptr<app::testing::FakePage> page_ = std::make_shared<app::testing::FakePage>();
  std::optional<Receiver<PollSignal>> polls_;
  std::string a_, data_, b_;
  // Differs from the "on disk" text of the files, so a test can see whether the editor's text
  // reached the disk.
  std::string editor_text_ = "typed\n";
  std::vector<Json> sent_;
  std::vector<std::string> asked_;
};

TEST_F(RenameTabFile, MovesTheFileWithTheEditorsTextAndEverythingKeptByItsPath) {
  const std::string old_path = dir_.file("A.md");
  const std::string new_path = dir_.file("plan.md");
  {
    auto state = lock(shell_->state);
    // One entry of each kind that is kept by path, so the test can check that each follows the
    // file.
    state->new_sheets.push_back(old_path);
    (void)remember_view_mode(state->view_modes, old_path, "plain");
    state->kept_edits[path_key(old_path)] = UnsavedDoc{.key = "k1", .name = "A.md", .text = "kept"};
  }
  CaptureLogger logger;
  ASSERT_EQ(error_of(rename(a_, " plan ")), "success");

  // The flush must come before the read, or typing still pending in the page would be missing from
  // the text.
  EXPECT_EQ(asked_, (std::vector<std::string>{"flush", "read"}));
  EXPECT_FALSE(fs::exists(old_path));
  EXPECT_EQ(read_file(new_path), "typed\n");
  EXPECT_EQ(path_of(a_), new_path);
  EXPECT_FALSE(watched(old_path));
  EXPECT_TRUE(watched(new_path));
  ASSERT_FALSE(sent_.empty());
  EXPECT_EQ(sent_[0], (Json{{"type", "saved"}, {"docId", a_}, {"path", new_path}, {"dir", dir_.path()}}));
  // No "mode" message, because the extension stays the same.
  EXPECT_EQ(sent_types(), (std::vector<std::string>{"saved", "tabState"}));
  {
    auto state = lock(shell_->state);
    EXPECT_EQ(state->new_sheets, std::vector<std::string>{new_path});
    EXPECT_EQ(stored_view_mode(state->view_modes, new_path), "plain");
    EXPECT_EQ(stored_view_mode(state->view_modes, old_path), std::nullopt);
    EXPECT_FALSE(state->kept_edits.contains(path_key(old_path)));
    EXPECT_TRUE(state->kept_edits.contains(path_key(new_path)));
  }
  bool logged = false;
  for (const auto& record : logger.records()) {
    logged = logged || record.message == "Renamed " + old_path + " to " + new_path;
  }
  EXPECT_TRUE(logged);
}

TEST_F(RenameTabFile, NeverReplacesAnotherFile) {
  write_file(dir_.file("other.md"), "someone else's\n");
  EXPECT_EQ(error_of(rename(a_, "other")), "other.md already exists in this folder.");
  EXPECT_EQ(read_file(dir_.file("other.md")), "someone else's\n");

  // A tab holds a name whose file is gone.
  fs::remove(dir_.file("b.md"));
  // The disk check cannot catch this name, as the file is gone; the other tab's claim to it does.
  EXPECT_EQ(error_of(rename(a_, "b.md")), "b.md is open in another tab.");
  // Refused before the page was asked for anything, which is why A.md still has its old text
  // below.
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(read_file(dir_.file("A.md")), "on disk\n");

  // One that appears between the check and the move, after the editor's text is written.
  const auto intruder = [&] { write_file(dir_.file("late.md"), "late\n"); };
  EXPECT_EQ(error_of(rename(a_, "late", intruder)), "late.md already exists in this folder.");
  EXPECT_EQ(read_file(dir_.file("late.md")), "late\n");
  // The editor's text was written to the old file before the move failed, so the typing is kept
  // under the old name.
  EXPECT_EQ(read_file(dir_.file("A.md")), "typed\n");
  EXPECT_EQ(path_of(a_), dir_.file("A.md"));
  EXPECT_TRUE(watched(dir_.file("A.md")));
  EXPECT_FALSE(watched(dir_.file("late.md")));
}

// The same name succeeds without asking or telling the page anything. The two spellings of "café"
// look alike but differ in bytes, c3 a9 against e followed by cc 81, and count as different names.
TEST_F(RenameTabFile, TheSameNameChangesNothingAndAnotherUnicodeFormMoves) {
  EXPECT_EQ(error_of(rename(a_, "A.md")), "success");
  EXPECT_TRUE(asked_.empty());
  EXPECT_TRUE(sent_.empty());

  const std::string composed = dir_.file("caf\xc3\xa9.md");
  const std::string decomposed = dir_.file("cafe\xcc\x81.md");
  ASSERT_EQ(error_of(rename(a_, "caf\xc3\xa9")), "success");
  ASSERT_EQ(error_of(rename(a_, "cafe\xcc\x81.md")), "success");
  EXPECT_EQ(path_of(a_), decomposed);
  EXPECT_EQ(read_file(decomposed), "typed\n");
  EXPECT_FALSE(fs::exists(composed));
}

TEST_F(RenameTabFile, AFileDeletedOnDiskIsNotThere) {
  fs::remove(dir_.file("A.md"));
  // Set by hand, since nothing here acts on the watcher's polls; index 0 is A.md, the first tab
  // opened.
  lock(shell_->state)->tabs.tabs[0].deleted_on_disk = true;
  EXPECT_EQ(error_of(rename(a_, "new")), "A.md is not on disk. It was deleted or moved.");
  EXPECT_TRUE(asked_.empty());
  EXPECT_FALSE(fs::exists(dir_.file("new.md")));
  EXPECT_EQ(path_of(a_), dir_.file("A.md"));
}

TEST_F(RenameTabFile, AnotherKindOfFileTakesItsDefaultMode) {
  ASSERT_EQ(error_of(rename(data_, "data.csv")), "success");
  EXPECT_EQ(mode_of(data_), "table");
  // The new mode is announced after the new path and before the tab state.
  EXPECT_EQ(sent_types(), (std::vector<std::string>{"saved", "mode", "tabState"}));
  EXPECT_EQ(sent_[1]["mode"], "table");

  // A change of letter case in the extension is no change of kind, so no "mode" is sent.
  ASSERT_EQ(error_of(rename(b_, "b.MD")), "success");
  EXPECT_EQ(mode_of(b_), "markdown");
  EXPECT_EQ(sent_types(), (std::vector<std::string>{"saved", "tabState"}));

  (void)apply_tab_mode(lock(shell_->state)->tabs.tabs[2], "plain");
  // From "MD" to "markdown" the extension differs, so the default mode replaces the "plain" set
  // just above.
  ASSERT_EQ(error_of(rename(b_, "b.markdown")), "success");
  EXPECT_EQ(mode_of(b_), "markdown");
  EXPECT_EQ(sent_types(), (std::vector<std::string>{"saved", "mode", "tabState"}));
}

TEST_F(RenameTabFile, AnUnknownOrUntitledTab) {
  // Both refusals come back without a page request to answer, so the loop in the helper ends on
  // the finished future.
  EXPECT_EQ(error_of(rename("t99", "x")), "No tab with id \"t99\".");
  const std::string untitled = open_untitled_tab(*shell_, true);
  EXPECT_EQ(error_of(rename(untitled, "x")), "The tab has no file yet. Save it first.");
}

}  // namespace
}  // namespace tv::app
