/*
 * Runs the save operations against real files in temporary folders, with the test itself playing
 * the page. A save waits for the page to answer a flush and then a read, so `with_page` runs it on
 * a second thread and gives both answers from the test's own thread. Each test puts its tabs
 * straight into the shell's state, starts a save, and then checks the bytes on disk, the tab's
 * fields and the messages the page received. Saves that get their text as an argument, or are
 * refused early, are called directly. The tests of failing writes fork a child that gives up its
 * privileges and reports the failed step as its exit status.
 */
#include "app/shell/save.h"

#include <fmt/format.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "app/editor/editor_requests.h"
#include "app/editor/page_messages.h"
#include "app/shell/dialogs.h"
#include "app/shell/document_shell.h"
#include "app/shell/error_message.h"
#include "app/testing/fake_page.h"
#include "app/testing/tabs.h"
#include "app/testing/test_shell.h"
#include "app/window/actions.h"
#include "core/base/paths.h"
#include "core/documents/unsaved_store.h"
#include "core/testing/capture_logger.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using testing::file_tab;
using namespace std::chrono_literals;
using testing::FakePage;
using tv::testing::CaptureLogger;
using tv::testing::names_in;
using tv::testing::read_file;
using tv::testing::TempDir;
using tv::testing::write_file;

// A shell with real files and a real unsaved store, whose page answers the flush and the read
// of a save as the test tells it.
class Saves : public ::testing::Test {
 protected:
  void SetUp() override { testing::load_page(shell_->editor, page_); }

  // Puts the tab into the list under the main lock without going through an open, so nothing is
  // sent to the page and `sent()` starts out empty.
  void add(Tab tab) { lock(shell_->state)->tabs.tabs.push_back(std::move(tab)); }
  // Returns a copy made while the temporary guard still holds the lock, so a test must call this
  // again to see what a later save changed. The id must exist: the result of the search is
  // dereferenced unchecked.
  Tab tab(std::string_view id) { return *find_tab(lock(shell_->state)->tabs.tabs, id); }

  // Runs `work` while the page answers its flush with nothing and its read with `read_result`
  // ({text} or anything else); `before_read` runs between the two answers.
  template <class Work>
  auto with_page(Json read_result, Work work, const std::function<void()>& before_read = {}) {
    // The save blocks until its answers arrive, so it needs a thread of its own; on this one it
    // would wait for answers that nobody is left to give.
    auto result = std::async(std::launch::async, work);
    // Counts answered requests, not messages. The work must therefore ask exactly twice: with
    // fewer requests this loop keeps waiting for one, and a third would stay unanswered.
    for (int answered = 0; answered < 2;) {
      auto message = page_->next();
      if (!message) {
        // A fatal assertion cannot be used in a function that returns a value. After the break,
        // `get()` below still waits for the work to end by itself.
        ADD_FAILURE() << "the page got no request";
        break;
      }
      // Notifications need no answer; they are kept in arrival order for `sent()`.
      if ((*message)["type"] != "request") {
        others_.push_back(*message);
        continue;
      }
      // The worker is still waiting for the read's answer here, so whatever this changes falls
      // between the start of the save and the arrival of its text.
      if ((*message)["op"] == "read" && before_read) before_read();
      Json answer{{"type", "response"}, {"reqId", (*message)["reqId"]}};
      answer["result"] = (*message)["op"] == "read" ? read_result : Json(nullptr);
      route_response(shell_->editor, std::get<ResponseMessage>(*read_page_message(answer)));
      ++answered;
    }
    // Joins the worker, so the test may read whatever the work wrote without further locking.
    return result.get();
  }

  // What the page got besides the requests and the tab states.
  std::vector<Json> sent() {
    while (auto message = page_->try_next()) others_.push_back(*message);
    std::vector<Json> messages;
    // Both what `with_page` set aside and what was still queued go through this filter, and the
    // list is emptied afterwards. Each call thus reports what came since the call before, which
    // lets a test check one save at a time.
    for (Json& message : others_) {
      if (message["type"] != "tabState" && message["type"] != "show") messages.push_back(std::move(message));
    }
    others_.clear();
    return messages;
  }

  TempDir files_;
  // Kept apart from the document files so that a listing of the store shows nothing but stored
  // documents.
  TempDir unsaved_;
  std::shared_ptr<Shell> shell_ = testing::bare_shell({}, unsaved_.file("unsaved"));
  std::shared_ptr<FakePage> page_ = std::make_shared<FakePage>();
  std::vector<Json> others_;
};

// Turns a result into one string, so that a failed comparison prints the whole outcome. In these
// tests 0 means the file holds the page's text, 1 that nothing was saved and 2 that an outside
// change was found. An error shows its message and its code, or "[no code]" for `ErrorCode::None`.
std::string describe(const std::expected<SaveStatus, ControlError>& result) {
  if (result) return fmt::format("status {}", static_cast<int>(*result));
  if (result.error().code == ErrorCode::None) return fmt::format("{} [no code]", result.error().message);
  return fmt::format("{} [{}]", result.error().message, static_cast<int>(result.error().code));
}

TEST_F(Saves, ASaveWritesThePagesTextOnlyWhenTheFileDoesNotHoldItAlready) {
  const std::string path = files_.file("a.md");
  write_file(path, "same\n");
  Tab opened = file_tab("t1", path);
  // Set although text and file agree, so that the check for a clean tab below proves that a save
  // without a write clears the flag too.
  opened.dirty = true;
  add(opened);
  // A write that puts a new file in the old one's place gives the path another inode, so an
  // unchanged number shows that no such replacement took place.
  struct stat before {};
  ::stat(path.c_str(), &before);
  // Line endings are evened out before the comparison: the page's "same\r\n" equals the file's
  // "same\n", so there is nothing to write.
  EXPECT_EQ(with_page(Json{{"text", "same\r\n"}}, [&] { return describe(save_tab_to_file(*shell_, "t1", true)); }),
            "status 0");
  struct stat after {};
  ::stat(path.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was written again";
  EXPECT_FALSE(tab("t1").dirty);

  EXPECT_EQ(with_page(Json{{"text", "new\n"}}, [&] { return describe(save_tab_to_file(*shell_, "t1", false)); }),
            "status 0");
  EXPECT_EQ(read_file(path), "new\n");
  EXPECT_EQ(sent(), std::vector<Json>{});
}

// A missing text and a null text both count as no answer, not as an empty document; taking either
// for "" would wipe the file. The last argument of `save_tab_to_file` picks the form of the
// failure: true gives a plain status 1, false an error with message and code.
TEST_F(Saves, AReadAnswerWithoutTextNeverEmptiesTheFile) {
  const std::string path = files_.file("a.md");
  write_file(path, "keep me\n");
  add(file_tab("t1", path));
  EXPECT_EQ(with_page(Json::object(), [&] { return describe(save_tab_to_file(*shell_, "t1", true)); }), "status 1");
  EXPECT_EQ(with_page(Json{{"text", nullptr}}, [&] { return describe(save_tab_to_file(*shell_, "t1", false)); }),
            fmt::format("The editor sent no text. [{}]", static_cast<int>(ErrorCode::EditorTimeout)));
  EXPECT_EQ(read_file(path), "keep me\n");
}

// The two saves are refused for different reasons. The first finds a disk text other than the one
// the tab was made from, and sends it to the page. The second meets a tab whose `version` rose
// between the request and the answer, so the page's text belongs to an older state even if disk
// and tab agree.
TEST_F(Saves, AnOutsideChangeIsNeverOverwrittenAndThePageGetsIt) {
  const std::string path = files_.file("a.md");
  write_file(path, "old\n");
  add(file_tab("t1", path));
  // The tab was made while the file held "old\n"; writing behind its back creates the outside
  // change.
  write_file(path, "theirs\n");
  EXPECT_EQ(with_page(Json{{"text", "mine\n"}}, [&] { return describe(save_tab_to_file(*shell_, "t1", true)); }),
            "status 2");
  EXPECT_EQ(read_file(path), "theirs\n");
  const std::vector<Json> messages = sent();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["type"], "external");
  EXPECT_EQ(messages[0]["text"], "theirs\n");

  // An outside change taken over while the page was asked: the text is based on the older file.
  EXPECT_EQ(with_page(
                Json{{"text", "mine\n"}}, [&] { return describe(save_tab_to_file(*shell_, "t1", false)); },
                [&] { ++find_tab(lock(shell_->state)->tabs.tabs, "t1")->version; }),
            fmt::format("Not saved. Another program changed this file just before your save. The tab now holds that "
                        "change as well, and auto save writes the result. Read the tab again before you edit it. [{}]",
                        static_cast<int>(ErrorCode::ChangedOnDisk)));
  EXPECT_EQ(read_file(path), "theirs\n");
}

// These calls run without `with_page`: a save that did ask the page would find nobody answering. A
// tab without a file is a mere status for the user's save, whereas an unknown id is an error in
// both forms.
TEST_F(Saves, ATabWithoutAFileOrWithoutAnIdIsRefusedWithoutAskingThePage) {
  Tab untitled;
  untitled.id = "t1";
  untitled.title = "Untitled";
  add(untitled);
  EXPECT_EQ(describe(save_tab_to_file(*shell_, "t1", true)), "status 1");
  EXPECT_EQ(describe(save_tab_to_file(*shell_, "t1", false)),
            "The tab has no file yet. Give a path to save it. [no code]");
  const std::string missing = fmt::format("No tab with id \"t9\". [{}]", static_cast<int>(ErrorCode::NoSuchTab));
  EXPECT_EQ(describe(save_tab_to_file(*shell_, "t9", true)), missing);
  EXPECT_EQ(describe(save_tab_to_file(*shell_, "t9", false)), missing);
  EXPECT_FALSE(page_->try_next().has_value());
}

TEST_F(Saves, ASilentPageLeavesTheFileAndIsLoggedForTheUser) {
  const std::string path = files_.file("a.md");
  write_file(path, "old\n");
  add(file_tab("t1", path));
  add(file_tab("t2", path));
  CaptureLogger logger;
  // Both saves run at once so that their waits of 10 s overlap instead of adding up. Nobody takes
  // messages from the page here, which is what makes it silent.
  auto by_user = std::async(std::launch::async, [&] { return describe(save_tab_to_file(*shell_, "t1", true)); });
  auto by_agent = std::async(std::launch::async, [&] { return describe(save_tab_to_file(*shell_, "t2", false)); });
  EXPECT_EQ(by_user.get(), "status 1");
  EXPECT_EQ(by_agent.get(), fmt::format("The editor did not answer \"flush\" within 10 s. [{}]",
                                        static_cast<int>(ErrorCode::EditorTimeout)));
  EXPECT_EQ(read_file(path), "old\n");
  const auto records = logger.records();
  // The wait also has to leave a record naming the tab and the request; this looks for the one of
  // `t1`, the save made with true.
  EXPECT_TRUE(std::ranges::any_of(records, [](const auto& r) {
    return r.level == log::Level::Info && r.target == "tessaravine_lib::shell" &&
           r.message == "Flush and read failed for t1: The editor did not answer \"flush\" within 10 s.";
  }));
}

TEST_F(Saves, AFailedWriteKeepsTheTextOnTheHostAndGivesTheAgentTheTabsError) {
  ::chmod(files_.path().c_str(), 0755);
  const std::string path = files_.file("a.md");
  write_file(path, "old\n");
  ::chmod(path.c_str(), 0644);
  add(file_tab("t1", path));
  // Root may write whatever the file modes say, so the failure needs a process with lower rights.
  // Giving them up cannot be undone, hence a child. With folder 0755 and file 0644 it can still
  // read the file but neither write nor replace it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t nobody = 65534;
    // The order matters: once the user id is given up, the process may no longer change its
    // groups. A run without root fails at the first call and leaves with 77, which the parent
    // turns into a skip.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
        ::setresuid(nobody, nobody, nobody) != 0) {
      ::_exit(77);
    }
    // Failed expectations in the child would not reach the parent's result, so each step has its
    // own exit status. `_exit` also skips the destructors, which would otherwise delete the
    // temporary folders while the parent still uses them.
    if (with_page(Json{{"text", "new\n"}}, [&] { return describe(save_tab_to_file(*shell_, "t1", true)); }) !=
        "status 1") {
      ::_exit(10);
    }
    // The text that could not be written stays with the tab, together with the error, so the edit
    // is not lost.
    if (tab("t1").failed_text != "new\n" || !tab("t1").error) ::_exit(11);
    const std::string agent =
        with_page(Json{{"text", "newer\n"}}, [&] { return describe(save_tab_to_file(*shell_, "t1", false)); });
    // The save made with false hands out the very message stored in the tab, without a code, and
    // it must name the system's reason.
    if (agent != tab("t1").error->message + " [no code]" || agent.find("Permission denied") == std::string::npos) {
      std::fprintf(stderr, "agent: %s\n", agent.c_str());
      ::_exit(12);
    }
    // The second failure replaces the kept text: "newer\n" takes the place of "new\n", while the
    // file still holds its old content.
    if (tab("t1").failed_text != "newer\n" || read_file(path) != "old\n") ::_exit(13);
    if (!sent().empty()) ::_exit(14);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot become another user here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "step that failed in the child";
}

TEST_F(Saves, SaveAsOfAnUntitledTabMakesItsFoldersAndMovesTheTabToTheFile) {
  // Fixes the mode of the new folders whatever the caller's mask is: 0777 without 022 leaves 0755.
  // The old mask is put back before the first assertion that could end the test after the save.
  const mode_t old_mask = ::umask(022);
  const std::string path = files_.file("new/deeper/notes.md");
  Tab untitled;
  untitled.id = "t1";
  untitled.title = "Untitled";
  untitled.mode = "markdown";
  untitled.unsaved_key = "u1";
  untitled.recovered_from = files_.file("old.md");
  untitled.dirty = true;
  // Gives the store a real entry under the tab's key, so that the empty listing below proves the
  // save removed it.
  ASSERT_TRUE(store_unsaved(unsaved_.file("unsaved"), UnsavedDoc{.key = "u1", .name = "Untitled", .text = "x"}));
  add(untitled);

  // The text comes as an argument, so the page is not asked and no second thread is needed.
  const auto saved = save_as(*shell_, "t1", path, "one\r\ntwo\n");
  ::umask(old_mask);
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  EXPECT_EQ(read_file(path), "one\ntwo\n");
  struct stat folder {};
  ::stat(files_.file("new").c_str(), &folder);
  EXPECT_EQ(folder.st_mode & 07777, 0755u);
  EXPECT_EQ(names_in(unsaved_.file("unsaved")), std::vector<std::string>{});
  const Tab moved = tab("t1");
  EXPECT_EQ(moved.path, path);
  // A tab with a file takes its name from the path, so the title of its untitled time is dropped.
  EXPECT_EQ(moved.title, "");
  EXPECT_EQ(moved.unsaved_key, std::nullopt);
  EXPECT_EQ(moved.recovered_from, std::nullopt);
  EXPECT_FALSE(moved.dirty);
  // Counted after the line endings were evened out: "one\ntwo\n" has 8 units, while the text
  // passed in had 9.
  EXPECT_EQ(moved.utf16_len, 8u);
  const std::vector<Json> messages = sent();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0],
            Json({{"type", "saved"}, {"docId", "t1"}, {"path", path}, {"dir", files_.file("new/deeper")}}));
  // An untitled tab has no extension: the file's kind decides its mode.
  EXPECT_EQ(messages[1]["type"], "mode");
  EXPECT_EQ(messages[1]["mode"], "markdown");
}

TEST_F(Saves, SaveAsKeepsTheFilesFormatAndSwitchesTheModeWithTheExtension) {
  const std::string path = files_.file("a.md");
  // UTF-16 with a byte order mark: 2 bytes for the mark and 2 for each of `a`, CR and LF make 8.
  // The length is given because the text contains zero bytes, and the literal is split because `a`
  // would otherwise be read as another hex digit of `\xFE`.
  write_file(path, std::string("\xFF\xFE"
                               "a\0\r\0\n\0",
                               8));
  add(file_tab("t1", path));
  // The upper-case extension shows that the mode is chosen without regard to case.
  const std::string table = files_.file("a.CSV");
  ASSERT_TRUE(save_as(*shell_, "t1", table, "x,y\n").has_value());
  // The new file takes encoding and line endings from the tab's old file: "x,y\n" becomes five
  // units with CR LF, 10 bytes plus the mark's 2.
  EXPECT_EQ(read_file(table), std::string("\xFF\xFE"
                                          "x\0,\0y\0\r\0\n\0",
                                          12));
  EXPECT_EQ(read_file(path), std::string("\xFF\xFE"
                                         "a\0\r\0\n\0",
                                         8));
  EXPECT_EQ(tab("t1").mode, "table");
  const std::vector<Json> messages = sent();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["type"], "saved");
  EXPECT_EQ(messages[1]["type"], "mode");
  EXPECT_EQ(messages[1]["mode"], "table");

  // Its own path again: rewritten in place, the mode unchanged.
  ASSERT_TRUE(save_as(*shell_, "t1", table, "x,z\n").has_value());
  EXPECT_EQ(read_file(table), std::string("\xFF\xFE"
                                          "x\0,\0z\0\r\0\n\0",
                                          12));
  // One message instead of two: with the mode unchanged, no "mode" message follows.
  EXPECT_EQ(sent().size(), 1u);
}

TEST_F(Saves, SaveAsIsRefusedOntoAnotherTabsFileARelativePathOrAFolderThatCannotBeMade) {
  const std::string a = files_.file("a.md");
  const std::string b = files_.file("b.md");
  write_file(a, "a\n");
  write_file(b, "b\n");
  add(file_tab("t1", a));
  add(file_tab("t2", b));
  const auto message = [&](std::string_view path) {
    auto result = save_as(*shell_, "t1", path, "mine\n");
    return result ? std::string("saved") : result.error().message;
  };
  EXPECT_EQ(message(b), b + " is open in another tab. Close that tab first.");
  EXPECT_EQ(message("notes.md"), "The path must be absolute: \"notes.md\".");
  // This path needs a folder where the file `b.md` already is, so making the folder fails and the
  // system's own message comes back.
  EXPECT_EQ(message(b + "/c.md"), "File exists");
  EXPECT_EQ(read_file(b), "b\n");
  EXPECT_EQ(tab("t1").path, a);
}

TEST_F(Saves, KeptEditsMoveWithTheTabAndThoseTheNewPathHadGetATabOfTheirOwn) {
  const std::string a = files_.file("a.md");
  const std::string b = files_.file("b.md");
  write_file(a, "a\n");
  write_file(b, "b\n");
  add(file_tab("t1", a));
  const std::string store = unsaved_.file("unsaved");
  // Edits are kept twice, in the store on disk and in the state's map under the file's path key.
  // Both are filled here because the save has to bring both up to date.
  const auto kept = [&](std::string key, const std::string& path, std::string text) {
    UnsavedDoc doc{.key = std::move(key),
                   .name = "x.md",
                   .mode = "markdown",
                   .text = std::move(text),
                   .recovered_from = path,
                   .base = std::nullopt,
                   .cause = UnsavedCause::WriteFailed};
    EXPECT_TRUE(store_unsaved(store, doc).has_value());
    (void)kept_edits_insert(lock(shell_->state)->kept_edits, path_key(path), std::move(doc));
  };
  kept("k1", a, "kept for a\n");
  kept("k2", b, "kept for b\n");

  ASSERT_TRUE(save_as(*shell_, "t1", b, "mine\n").has_value());

  // The guard is held to the end of the test, so the checks below read through `state`; `tab()`
  // would take the same lock again.
  const auto state = lock(shell_->state);
  ASSERT_EQ(state->kept_edits.size(), 1u);
  EXPECT_EQ(state->kept_edits.begin()->first, path_key(b));
  EXPECT_EQ(state->kept_edits.begin()->second.text, "kept for a\n");
  // The stored copy must name the new path as well, or its edits would still point to `a.md` when
  // read back from disk.
  EXPECT_EQ(read_unsaved_doc(*read_file(unsaved_file_path(store, "k1")))->recovered_from, b);
  ASSERT_EQ(state->tabs.tabs.size(), 2u);
  // Picks the tab that is not `t1`, so the test does not depend on where the new one was inserted.
  const Tab& displaced = state->tabs.tabs[0].id == "t1" ? state->tabs.tabs[1] : state->tabs.tabs[0];
  EXPECT_EQ(displaced.title, "recovered_b.md");
  EXPECT_EQ(displaced.disk_text, "kept for b\n");
  const auto stored = read_unsaved_doc(*read_file(unsaved_file_path(store, "k2")));
  EXPECT_EQ(stored->name, "recovered_b.md");
  // As a tab of its own the text is an ordinary unsaved document, so the failed write is no longer
  // noted as its cause.
  EXPECT_EQ(stored->cause, std::nullopt);
}

TEST_F(Saves, ReplacingATabsTextWritesItWithoutComparingWithTheDisk) {
  const std::string path = files_.file("a.md");
  write_file(path, "old\n");
  add(file_tab("t1", path));
  // The same outside change that makes `save_tab_to_file` refuse; here the given text wins.
  write_file(path, "theirs\n");
  const auto replaced = replace_tab_text(*shell_, "t1", "mine\n");
  ASSERT_TRUE(replaced.has_value());
  // The result has two layers: an error for an unknown tab, and inside a success an optional that
  // is empty when the tab has no file to write.
  ASSERT_TRUE(replaced->has_value());
  EXPECT_TRUE((*replaced)->settled);
  EXPECT_EQ(read_file(path), "mine\n");
  ::unlink(path.c_str());
  // A file that has vanished is no obstacle either; it is made anew.
  ASSERT_TRUE(replace_tab_text(*shell_, "t1", "back\n").has_value());
  EXPECT_EQ(read_file(path), "back\n");

  Tab untitled;
  untitled.id = "t2";
  add(untitled);
  const auto untitled_outcome = replace_tab_text(*shell_, "t2", "x");
  ASSERT_TRUE(untitled_outcome.has_value());
  EXPECT_FALSE(untitled_outcome->has_value());
  EXPECT_EQ(replace_tab_text(*shell_, "t9", "x").error().code, ErrorCode::NoSuchTab);
}

TEST_F(Saves, TheMenusSaveWritesTheActiveFileInItsOwnEncodingAndCleansTheTab) {
  const std::string path = files_.file("wide.txt");
  write_file(path, std::string("\xFF\xFE"
                               "a\0",
                               4));
  Tab opened = file_tab("t1", path);
  opened.dirty = true;
  add(opened);
  // The menu action is given no id and works on the active tab, so one has to be set.
  set_active_tab(lock(shell_->state)->tabs, "t1");
  with_page(Json{{"text", "ab"}}, [&] {
    run_menu_action(*shell_, "save");
    return 0;
  });
  // The page's "ab" goes back as UTF-16: the mark's 2 bytes and two units of 2 make 6.
  EXPECT_EQ(read_file(path), std::string("\xFF\xFE"
                                         "a\0b\0",
                                         6));
  EXPECT_FALSE(tab("t1").dirty);
}

// The menu's Save of an untitled tab and its Save As go through the save dialog and write the
// page's text there; Open opens what the open dialog chose.
TEST_F(Saves, TheMenusSaveOfAnUntitledTabSaveAsAndOpenGoThroughTheirDialogs) {
  std::vector<std::pair<testing::FilePicker, std::string>> asked;
  std::vector<std::string> chosen;
  std::vector<std::string> told;
  // The handler reads `chosen` when a dialog is shown, so each step below sets it just before its
  // action. It also records the kind of dialog and the file name proposed.
  testing::answer_native_dialogs({.message = {},
                                  .files =
                                      [&](testing::FilePicker picker, const tvfw::FileDialogSpec& spec) {
                                        asked.emplace_back(picker, spec.file_name.value_or(""));
                                        return chosen;
                                      }});
  testing::capture_error_messages([&](std::string title, std::string text) { told.push_back(title + ": " + text); });
  Tab untitled;
  untitled.id = "t1";
  untitled.title = "Untitled";
  untitled.mode = "markdown";
  add(untitled);
  set_active_tab(lock(shell_->state)->tabs, "t1");

  chosen = {files_.file("first.md")};
  with_page(Json{{"text", "one\n"}}, [&] {
    run_menu_action(*shell_, "save");
    return 0;
  });
  EXPECT_EQ(read_file(files_.file("first.md")), "one\n");
  EXPECT_EQ(tab("t1").path, files_.file("first.md"));

  chosen = {files_.file("second.md")};
  with_page(Json{{"text", "two\n"}}, [&] {
    run_menu_action(*shell_, "saveAs");
    return 0;
  });
  EXPECT_EQ(read_file(files_.file("second.md")), "two\n");
  EXPECT_EQ(tab("t1").path, files_.file("second.md"));
  EXPECT_EQ(read_file(files_.file("first.md")), "one\n");

  write_file(files_.file("other.txt"), "other\n");
  chosen = {files_.file("other.txt")};
  // Opening waits for no answer from the page, so it can run on the test's thread.
  run_menu_action(*shell_, "openFiles");
  const auto opened = find_tab_by_path(lock(shell_->state)->tabs.tabs, files_.file("other.txt"));
  ASSERT_TRUE(opened);

  // Both handlers refer to local variables of this test and must be gone before those are.
  testing::answer_native_dialogs({});
  testing::capture_error_messages({});
  // An untitled tab proposes its title with the extension of its mode, "Untitled.md"; a tab with a
  // file proposes that file's name; Open proposes none.
  EXPECT_EQ(asked, (std::vector<std::pair<testing::FilePicker, std::string>>{
                       {testing::FilePicker::Save, "Untitled.md"},
                       {testing::FilePicker::Save, "first.md"},
                       {testing::FilePicker::Open, ""}}));
  EXPECT_TRUE(told.empty()) << told.front();
}

// The text is fetched before the dialog is shown, so the user is not asked for a place when there
// is nothing to write there.
TEST_F(Saves, SaveAsWithoutTheEditorsTextTellsCannotSaveAndShowsNoDialog) {
  int pickers = 0;
  std::vector<std::string> told;
  testing::answer_native_dialogs({.message = {}, .files = [&](testing::FilePicker, const tvfw::FileDialogSpec&) {
                                    ++pickers;
                                    return std::vector<std::string>{};
                                  }});
  testing::capture_error_messages([&](std::string title, std::string text) { told.push_back(title + ": " + text); });
  Tab untitled;
  untitled.id = "t1";
  untitled.title = "Untitled";
  add(untitled);
  // A read answer without a text counts as a silent editor.
  EXPECT_FALSE(with_page(Json{{"lines", 1}}, [&] { return save_as_flow(*shell_, "t1"); }));
  testing::answer_native_dialogs({});
  testing::capture_error_messages({});
  EXPECT_EQ(pickers, 0);
  EXPECT_EQ(told, (std::vector<std::string>{"Cannot save: The editor did not answer. Try again."}));
}

TEST_F(Saves, AFailedMenuSaveTellsCannotSaveWithThePathAndTheError) {
  ::chmod(files_.path().c_str(), 0755);
  const std::string path = files_.file("a.md");
  write_file(path, "old\n");
  ::chmod(path.c_str(), 0644);
  add(file_tab("t1", path));
  set_active_tab(lock(shell_->state)->tabs, "t1");
  // Forked for the same reason as in the other failing write: the child loses the right to write
  // and reports by exit status.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t nobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
        ::setresuid(nobody, nobody, nobody) != 0) {
      ::_exit(77);
    }
    std::vector<std::string> told;
    // Set in the child, where the save runs; the parent has its own memory and would not see what
    // is recorded here.
    testing::capture_error_messages([&](std::string title, std::string text) { told.push_back(title + ": " + text); });
    with_page(Json{{"text", "new\n"}}, [&] {
      run_menu_action(*shell_, "save");
      return 0;
    });
    if (told.size() != 1) ::_exit(10);
    // The path stands on the first line after the title and the system's reason follows below it,
    // so the user learns which file failed and why.
    if (!told[0].starts_with("Cannot save: " + path + "\n") || told[0].find("Permission denied") == std::string::npos) {
      std::fprintf(stderr, "told: %s\n", told[0].c_str());
      ::_exit(11);
    }
    if (read_file(path) != "old\n") ::_exit(12);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot become another user here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "step that failed in the child";
}

}  // namespace
}  // namespace tv::app
