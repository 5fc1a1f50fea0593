/*
 * Runs the quit work on a real shell in temporary folders, with a scripted page that gives the
 * tabs' texts, and checks what is left on disk: the files, the unsaved store and the settings. The
 * tests on QuitWork call keep_texts_for_quit directly, so they can look at the shell and the log
 * afterwards. Those on ExitRequests go through request_exit, which ends the process, so they run
 * in a child and the parent reads the folder it leaves behind.
 */
#include "app/shell/quit.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/edits.h"
#include "app/shell/watch_shell.h"
#include "app/testing/scripted_page.h"
#include "app/testing/tabs.h"
#include "core/base/strict_json.h"
#include "core/base/sync.h"
#include "core/documents/document_file.h"
#include "core/documents/tab_write.h"
#include "core/documents/unsaved_store.h"
#include "core/testing/capture_logger.h"
#include "core/testing/child_process.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using testing::file_tab;
using testing::untitled_tab;
using testing::ScriptedPage;
using testing::stored_copies;
using tv::testing::CaptureLogger;
using tv::testing::read_file;
using tv::testing::TempDir;
using tv::testing::write_file;

// The {:?} form quotes and escapes the texts, so a line break shows as \n and each copy stays on
// one line. A missing base reads as "no base", which keeps it apart from an empty one.
std::string describe(const UnsavedDoc& copy) {
  return fmt::format("{} from {} ({}): {:?} on {:?}", copy.name, copy.recovered_from.value_or("-"),
                     copy.cause ? unsaved_cause_name(*copy.cause) : "no cause", copy.text,
                     copy.base.value_or("no base"));
}

// Sorting makes the result independent of the order in which the store lists its copies. Capitals
// come first, so "Untitled 2" stands before "changed.md" in the expected lists.
std::vector<std::string> describe(const std::vector<UnsavedDoc>& copies) {
  std::vector<std::string> lines;
  for (const UnsavedDoc& copy : copies) lines.push_back(describe(copy));
  std::ranges::sort(lines);
  return lines;
}

std::vector<std::string> settings_tabs(const std::string& settings_path) {
  const auto bytes = read_file(settings_path);
  if (!bytes) return {"no settings file"};
  return Json::parse(*bytes).value("tabs", std::vector<std::string>{});
}

// A real shell with its files in a temporary folder, and a page scripted per tab.
class QuitWork : public ::testing::Test {
 protected:
  void add(Tab tab) {
    auto state = lock(shell_->state);
    // The pane takes the id first, because the tab is moved from on the next line.
    add_tab_to_focused_pane(state->panes, tab.id);
    state->tabs.tabs.push_back(std::move(tab));
  }
  // The guard is a temporary that lives until the copy is made, so the caller gets a snapshot to
  // read without the lock. The pointer is not checked: the id must belong to a tab.
  Tab tab(std::string_view id) { return *find_tab(lock(shell_->state)->tabs.tabs, id); }
  // An untitled tab whose text reached the unsaved store with the page's last `changed`.
  void add_untitled_with_copy(const std::string& id, const std::string& title, const std::string& text) {
    add(untitled_tab(id, title));
    auto state = lock(shell_->state);
    keep_unsaved_text(*shell_, *state, id, text);
  }

  TempDir files_;
  TempDir data_;
  // Declared after data_, whose path its initializer needs.
  std::shared_ptr<Shell> shell_ = testing::shell_in_folder(data_.path());
  std::string unsaved_dir_ = data_.file("unsaved");
};

// The tabs take different ways through the quit work: t1 is already written, t2 changed on disk,
// t3 is deleted, t4 has new text to write, t5 was emptied and t6 has a newer text than its copy.
TEST_F(QuitWork, EveryTextEndsInItsFileOrAsACopyAndTheSettingsListTheTabs) {
  const std::string acknowledged = files_.file("acknowledged.md");
  const std::string changed = files_.file("changed.md");
  const std::string deleted = files_.file("deleted.md");
  const std::string typed = files_.file("typed.md");
  write_file(acknowledged, "old\n");
  write_file(changed, "old\n");
  write_file(deleted, "old\n");
  write_file(typed, "old\n");
  add(file_tab("t1", acknowledged));
  add(file_tab("t2", changed));
  add(file_tab("t3", deleted));
  add(file_tab("t4", typed));
  add_untitled_with_copy("t5", "Untitled", "emptied later\n");
  add_untitled_with_copy("t6", "Untitled 2", "first words\n");
  // Sent with \r\n here and answered with \n below: the two count as the same text, so the quit
  // has nothing to write for t1.
  const DocumentOutcome written = apply_editor_change(*shell_, "t1", "mine\r\n", 1, 0);
  ASSERT_NE(written.as<DocumentEvent::Written>(), nullptr);
  struct stat before {};
  // A write that replaces the file would give it a new inode, and one in place would move its
  // modification time, so both are compared after the quit.
  ASSERT_EQ(::stat(acknowledged.c_str(), &before), 0);
  write_file(changed, "theirs\n");  // just before the quit
  std::filesystem::remove(deleted);
  mark_deleted_on_disk(lock(shell_->state)->tabs.tabs, std::vector<std::string>{"t3"});

  ScriptedPage page(*shell_);
  page.answer("t1", "mine\n");
  page.answer("t2", "mine\n");
  page.answer("t3", "kept\n");
  page.answer("t4", "typed\r\n");
  // An untitled tab that is now empty loses its copy: t5 is missing from the stored copies and
  // from the settings list below.
  page.answer("t5", "");
  page.answer("t6", "more words\n");
  CaptureLogger logger;
  keep_texts_for_quit(*shell_);

  EXPECT_TRUE(shell_->exiting.load());
  struct stat after {};
  ASSERT_EQ(::stat(acknowledged.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the acknowledged file was written again";
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(read_file(changed), "theirs\n");
  EXPECT_FALSE(std::filesystem::exists(deleted)) << "quitting brought the deleted file back";
  EXPECT_EQ(read_file(typed), "typed\n");
  // t1 and t4 are absent because their files hold the text. The base is "old\n", the file's text
  // that the tab last knew, not the "theirs\n" found at the quit.
  EXPECT_EQ(describe(stored_copies(unsaved_dir_)),
            (std::vector<std::string>{
                R"(Untitled 2 from - (no cause): "more words\n" on "no base")",
                fmt::format(R"(changed.md from {} (changedOnDisk): "mine\n" on "old\n")", changed),
                fmt::format(R"(deleted.md from {} (fileDeleted): "kept\n" on "old\n")", deleted),
            }));
  std::vector<std::string> warnings;
  for (const auto& record : logger.records()) {
    if (record.level == log::Level::Warn && record.target == "tessaravine_lib::shell") {
      warnings.push_back(record.message);
    }
  }
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          fmt::format("Kept the text of {} as a recovery copy: the file did not get it.", changed),
                          fmt::format("Kept the text of {} as a recovery copy: the file did not get it.", deleted),
                      }));
  // The outside change reached the page as well.
  EXPECT_TRUE(page.wait_for([](const Json& m) {
    return m["type"] == "external" && m["docId"] == "t2" && m["text"] == "theirs\n" && !m.contains("reason");
  }));
  EXPECT_EQ(settings_tabs(data_.file("settings.json")),
            (std::vector<std::string>{acknowledged, changed, deleted, typed,
                                      "unsaved:" + tab("t6").unsaved_key.value_or("?")}));
}

TEST_F(QuitWork, ASilentPageLeavesTheCopiesOfTheLastChangesAndTheHeldBackText) {
  const std::string deleted = files_.file("deleted.md");
  write_file(deleted, "old\n");
  add(file_tab("t1", deleted));
  add_untitled_with_copy("t2", "Untitled", "last change\n");
  std::filesystem::remove(deleted);
  mark_deleted_on_disk(lock(shell_->state)->tabs.tabs, std::vector<std::string>{"t1"});
  // Typing while the file is gone is held back, unacknowledged.
  (void)apply_editor_change(*shell_, "t1", "held back\n", 3, 0);

  ScriptedPage page(*shell_);
  keep_texts_for_quit(*shell_);

  // Both tabs are asked to flush, and without an answer to that the text itself is not requested.
  EXPECT_EQ(page.requests("flush"), 2);
  EXPECT_EQ(page.requests("read"), 0);
  EXPECT_EQ(describe(stored_copies(unsaved_dir_)),
            (std::vector<std::string>{
                R"(Untitled from - (no cause): "last change\n" on "no base")",
                fmt::format(R"(deleted.md from {} (fileDeleted): "held back\n" on "old\n")", deleted),
            }));
  EXPECT_FALSE(std::filesystem::exists(deleted));
}

// The page gives no text and nothing is held back, but the last write failed and a look at the
// unchanged file came meanwhile: that write's text is the newest the host has, and is kept.
TEST_F(QuitWork, TheTextOfTheLastFailedWriteIsKeptWhenThePageGivesNone) {
  // The file gets a folder of its own, so that moving the folder away makes the write fail without
  // touching the file.
  const std::string folder = files_.file("notes");
  std::filesystem::create_directory(folder);
  const std::string path = folder + "/a.md";
  write_file(path, "old\n");
  add(file_tab("t1", path));
  // The write fails while the folder is away; back, a look finds the file as it was.
  std::filesystem::rename(folder, files_.file("moved"));
  const DocumentOutcome failed = apply_editor_change(*shell_, "t1", "unsaved words\n", 1, 0);
  ASSERT_NE(failed.as<DocumentEvent::WriteFailed>(), nullptr);
  std::filesystem::rename(files_.file("moved"), folder);
  look_at_changed_path(*shell_, path);
  // With the held-back text cleared, text_to_keep has to fall through to failed_write, which is
  // the case under test.
  ASSERT_FALSE(tab("t1").failed_text.has_value());

  ScriptedPage page(*shell_);
  page.answer_without_text("t1");
  keep_texts_for_quit(*shell_);

  EXPECT_EQ(read_file(path), "unsaved words\n");
  EXPECT_EQ(stored_copies(unsaved_dir_).size(), 0u);
}

TEST_F(QuitWork, AFileTheQuitCannotWriteKeepsItsTextAsACopy) {
  const std::string path = files_.file("small/a.md");
  // The child tells its result by exit code: 10 for a wrong copy, 11 for a changed file, 0 for
  // success. A failed EXPECT in there would not reach the parent.
  const int status = tv::testing::run_in_child([&] {
    std::filesystem::create_directory(files_.file("small"));
    if (!tv::testing::mount_small_tmpfs(files_.file("small"), "16k")) return tv::testing::child_cannot;
    write_file(path, "old\n");
    add(file_tab("t1", path));
    ScriptedPage page(*shell_);
    // These 65536 bytes cannot fit on a file system of 16k, so the write fails. The unsaved store
    // lies in data_, outside the mount, and can still take the copy.
    page.answer("t1", std::string(64 * 1024, 'y'));
    keep_texts_for_quit(*shell_);
    const auto copies = stored_copies(unsaved_dir_);
    if (copies.size() != 1 || copies[0].cause != UnsavedCause::WriteFailed || copies[0].text.size() != 64 * 1024) {
      return 10;
    }
    if (read_file(path) != "old\n") return 11;
    return 0;
  });
  if (status == tv::testing::child_cannot) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(status, 0);
}

// The quit work's own end: the exit thread, and the process status after it.
class ExitRequests : public ::testing::Test {
 protected:
  TempDir data_;
};

// In a child, which the quit ends: an untitled tab whose text only the page has.
int quit_in_child(const std::string& folder, const std::function<void(Shell&)>& request) {
  auto shell = testing::shell_in_folder(folder);
  {
    auto state = lock(shell->state);
    Tab tab = untitled_tab("t1", "Untitled");
    add_tab_to_focused_pane(state->panes, tab.id);
    state->tabs.tabs.push_back(std::move(tab));
  }
  ScriptedPage page(*shell);
  page.answer("t1", "only in the page\n");
  // The page and its counts end with the child, so the requests go to a file for the parent.
  // Append mode keeps the lines of earlier requests.
  page.on_request([folder](const std::string& op, const std::string& id) {
    std::ofstream(folder + "/requests", std::ios::app) << op << " " << id << "\n";
  });
  request(*shell);
  // pause returns once a signal handler has run, hence the loop. Staying here also keeps the shell
  // and the page alive while another thread does the quit work.
  for (;;) ::pause();  // the quit ends the process
}

TEST_F(ExitRequests, TwoRequestsRunOneQuitWorkAndTheStatusComesAfterTheSettings) {
  const int status = tv::testing::run_in_child([&] {
    return quit_in_child(data_.path(), [](Shell& shell) {
      request_exit(shell.app);
      request_exit(shell.app);
    });
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(data_.file("requests")), "flush t1\nread t1\n");
  const auto copies = stored_copies(data_.file("unsaved"));
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].text, "only in the page\n");
  // The list is complete although the process has ended, so the exit waited for the settings to be
  // written.
  EXPECT_EQ(settings_tabs(data_.file("settings.json")), std::vector<std::string>{"unsaved:" + copies[0].key});
}

TEST_F(ExitRequests, WithoutAnExitThreadACallerOffTheMainThreadDoesTheQuitWorkItself) {
  const int status = tv::testing::run_in_child([&] {
    return quit_in_child(data_.path(), [](Shell& shell) {
      tv::testing::fail_next_thread_starts(1, EAGAIN);
      // The caller does the quit work here, and that waits for the page, so it must not be the
      // main thread. The captured shell outlives the detached thread because quit_in_child does
      // not return.
      std::thread([&shell] { request_exit(shell.app); }).detach();
    });
  });
  EXPECT_EQ(status, 0);
  const auto copies = stored_copies(data_.file("unsaved"));
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].text, "only in the page\n");
  EXPECT_EQ(settings_tabs(data_.file("settings.json")), std::vector<std::string>{"unsaved:" + copies[0].key});
}

}  // namespace
}  // namespace tv::app
