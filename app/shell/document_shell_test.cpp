/*
 * Runs the recovery of kept edits against real files, a real store directory and a page that
 * records its messages. A kept copy lives in two places, as a JSON file in the store and as an
 * entry in the shell's map, so the tests check both after an action, along with the tabs and the
 * messages. The fixture builds that state directly rather than by a conflict on disk. Its helpers
 * lock the state themselves, so a test calls them before taking the state lock or after releasing
 * it.
 */
#include "app/shell/document_shell.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "app/editor/shell_calls.h"
#include "app/testing/fake_page.h"
#include "app/testing/test_shell.h"
#include "core/base/paths.h"
#include "core/documents/unsaved_store.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using testing::FakePage;
using tv::testing::names_in;
using tv::testing::read_file;
using tv::testing::TempDir;
using tv::testing::write_file;

// A shell with real files and a real unsaved store holding kept copies; what the page gets is
// recorded.
class KeptEdits : public ::testing::Test {
 protected:
  void SetUp() override { testing::load_page(shell_->editor, page_); }

  // The same path that `shell_` is built with, so the checks read the directory the shell itself
  // writes to.
  std::string store() const { return unsaved_.file("unsaved"); }

  // A file with its tab and a kept copy of it in the store and the map.
  std::string kept_file(std::string id, std::string name, std::string key, std::string text) {
    // The store names the copy by `key`, while the map finds it by `path_key` of the path: with
    // key "a1" the store holds a1.json, and the tab reaches the entry through its path alone.
    const std::string path = files_.file(name);
    write_file(path, "on disk\n");
    const UnsavedDoc doc{.key = key,
                         .name = name,
                         .mode = "markdown",
                         .text = std::move(text),
                         .recovered_from = path,
                         .base = "on disk\n",
                         .cause = UnsavedCause::ChangedOnDisk};
    EXPECT_TRUE(store_unsaved(store(), doc).has_value());
    // Held until the function returns. The tab is added to the list only and gets no place in a
    // pane.
    auto state = lock(shell_->state);
    (void)kept_edits_insert(state->kept_edits, path_key(path), doc);
    Tab tab;
    tab.id = std::move(id);
    tab.path = path;
    tab.mode = "markdown";
    state->tabs.tabs.push_back(std::move(tab));
    return path;
  }

  void add_untitled(std::string id, std::string title) {
    Tab tab;
    tab.id = std::move(id);
    tab.title = std::move(title);
    tab.mode = "markdown";
    lock(shell_->state)->tabs.tabs.push_back(std::move(tab));
  }

  // Drains the page's queue, so each call gives only what came since the last one. "tabState" and
  // "show" are left out, which lets the tests compare whole lists without depending on tab
  // display.
  std::vector<Json> sent() {
    std::vector<Json> messages;
    while (auto message = page_->try_next()) {
      if ((*message)["type"] != "tabState" && (*message)["type"] != "show") messages.push_back(*message);
    }
    return messages;
  }

  // Turns success into a text too, so one string comparison covers both results and a failing
  // check prints the message.
  std::string error_of(const std::expected<void, ControlError>& result) {
    return result ? std::string("no error") : result.error().message;
  }

  TempDir files_;
  // Must stay above `shell_`: members are initialized in the order of declaration, and the shell's
  // initializer asks this folder for its path.
  TempDir unsaved_;
  std::shared_ptr<Shell> shell_ = testing::bare_shell({}, unsaved_.file("unsaved"));
  std::shared_ptr<FakePage> page_ = std::make_shared<FakePage>();
};

TEST_F(KeptEdits, AFileWithKeptEditsOffersThemWithTheirCauseAndOtherTabsOfferNothing) {
  const std::string path = kept_file("t1", "notes.md", "a1", "kept\n");
  auto state = lock(shell_->state);
  EXPECT_EQ(disk_state_recovery(*state, path), Json::parse(R"({"text":"kept\n","cause":"changedOnDisk"})"));
  // The map has a single entry here, so `begin()` is the copy of notes.md.
  state->kept_edits.begin()->second.cause.reset();
  EXPECT_EQ(disk_state_recovery(*state, path), Json::parse(R"({"text":"kept\n","cause":null})"));
  EXPECT_EQ(disk_state_recovery(*state, files_.file("other.md")), std::nullopt);
  EXPECT_EQ(disk_state_recovery(*state, std::nullopt), std::nullopt);
}

TEST_F(KeptEdits, DiscardDeletesTheCopyThenTheEntryAndASecondDiscardFindsNone) {
  (void)kept_file("t1", "notes.md", "a1", "kept\n");
  EXPECT_EQ(names_in(store()), std::vector<std::string>{"a1.json"});

  EXPECT_EQ(error_of(recovery_action(*shell_, "t1", "discard")), "no error");
  EXPECT_EQ(names_in(store()), std::vector<std::string>{});
  EXPECT_TRUE(lock(shell_->state)->kept_edits.empty());
  EXPECT_EQ(sent(), std::vector<Json>{Json::parse(R"({"type":"recoveryDone","docId":"t1"})")});

  // The tab is still open, so the error is about the missing copy and not about a closed tab. The
  // failed action sends no second `recoveryDone`.
  EXPECT_EQ(error_of(recovery_action(*shell_, "t1", "discard")), "The tab has no kept edits.");
  EXPECT_EQ(sent(), std::vector<Json>{});
}

TEST_F(KeptEdits, OpenSeparatelyMakesADirtyUntitledTabUnderTheFirstFreeTitle) {
  struct Case {
    std::string file;
    std::vector<std::string> taken;  // titles of untitled tabs already open
    std::string title;
  };
  // Numbering starts at 2 and goes before the extension: with "recovered_notes.md" and
  // "recovered_notes 2.md" taken, the next title is "recovered_notes 3.md". The leading dot of
  // ".env" stays part of the name.
  const Case cases[] = {
      {"notes.md", {}, "recovered_notes.md"},
      {"notes.md", {"recovered_notes.md"}, "recovered_notes 2.md"},
      {"notes.md", {"recovered_notes.md", "recovered_notes 2.md"}, "recovered_notes 3.md"},
      {".env", {}, "recovered_.env"},
  };
  for (const Case& c : cases) {
    {
      // The inner block releases the lock before `kept_file` takes it again. The store is not
      // emptied between cases; each one writes its copy over the same key, "k1".
      auto state = lock(shell_->state);
      state->tabs = {};
      state->panes = {};
      state->kept_edits.clear();
    }
    (void)sent();
    (void)kept_file("t0", c.file, "k1", "kept\n");
    // These tabs have a title but no store key, so the search by "k1" further down cannot find one
    // of them.
    for (const std::string& title : c.taken) add_untitled("t" + title, title);

    EXPECT_EQ(error_of(recovery_action(*shell_, "t0", "openSeparately")), "no error") << c.title;

    const auto state = lock(shell_->state);
    EXPECT_TRUE(state->kept_edits.empty()) << c.title;
    // The two extra tabs are the file's own, "t0", and the new one: the third case has 2 titles
    // taken and ends with 4 tabs.
    ASSERT_EQ(state->tabs.tabs.size(), c.taken.size() + 2) << c.title;
    // The new tab's id is not known to the test, so it is found by its store key, which it takes
    // over from the kept copy.
    const auto found = std::ranges::find(state->tabs.tabs, std::optional<std::string>("k1"), &Tab::unsaved_key);
    ASSERT_NE(found, state->tabs.tabs.end()) << c.title;
    const Tab& made = *found;
    EXPECT_EQ(made.title, c.title);
    EXPECT_FALSE(made.path.has_value());
    EXPECT_EQ(made.unsaved_key, "k1");
    EXPECT_EQ(made.recovered_from, files_.file(c.file));
    EXPECT_EQ(made.disk_text, "kept\n");
    EXPECT_TRUE(made.dirty);
    // The file's own tab is left as it was.
    const Tab* own = find_tab(state->tabs.tabs, "t0");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->path, files_.file(c.file));
    EXPECT_FALSE(own->dirty);
    // The copy is rewritten under its old key as one of an untitled tab: it has the new title and
    // no cause or base, but still names the file it came from.
    const auto stored = read_unsaved_doc(*read_file(unsaved_file_path(store(), "k1")));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->name, c.title);
    EXPECT_EQ(stored->text, "kept\n");
    EXPECT_EQ(stored->cause, std::nullopt);
    EXPECT_EQ(stored->base, std::nullopt);
    EXPECT_EQ(stored->recovered_from, files_.file(c.file));
  }
  // Each case drains the queue at its start, so only the messages of the last one, ".env", are
  // left here. The new tab's "open" comes just before `recoveryDone`, which names the file's tab
  // and not the new one.
  const std::vector<Json> messages = sent();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[messages.size() - 2]["type"], "open");
  EXPECT_EQ(messages[messages.size() - 2]["text"], "kept\n");
  EXPECT_FALSE(messages[messages.size() - 2].contains("recovery"));
  EXPECT_EQ(messages.back(), Json::parse(R"({"type":"recoveryDone","docId":"t0"})"));
}

TEST_F(KeptEdits, AnActionWithoutACopyOrWithAnUnknownNameChangesNothing) {
  (void)kept_file("t1", "notes.md", "a1", "kept\n");
  add_untitled("t2", "Untitled");
  EXPECT_EQ(error_of(recovery_action(*shell_, "t9", "discard")), "The tab closed.");
  EXPECT_EQ(error_of(recovery_action(*shell_, "t2", "discard")), "The tab has no kept edits.");
  // "t1" does have a kept copy, so these two errors can come only from the action's name.
  EXPECT_EQ(error_of(recovery_action(*shell_, "t1", "")), "Parameter action must be openSeparately or discard.");
  EXPECT_EQ(error_of(recovery_action(*shell_, "t1", "keep")), "Parameter action must be openSeparately or discard.");
  EXPECT_EQ(names_in(store()), std::vector<std::string>{"a1.json"});
  EXPECT_EQ(lock(shell_->state)->kept_edits.size(), 1u);
  EXPECT_EQ(sent(), std::vector<Json>{});
}

TEST_F(KeptEdits, TheShellCallAnswersOkAndPassesTheActionsErrorsOn) {
  (void)kept_file("t1", "notes.md", "a1", "kept\n");
  // A call without `action` gets the same error as an empty one.
  EXPECT_EQ(dispatch_shell_call(*shell_, "recoveryAction", Json::parse(R"({"tabId":"t1"})")).error().message,
            "Parameter action must be openSeparately or discard.");
  EXPECT_EQ(dispatch_shell_call(*shell_, "recoveryAction", Json::parse(R"({"tabId":"t1","action":"discard"})")),
            Json::parse(R"({"ok":true})"));
  EXPECT_EQ(names_in(store()), std::vector<std::string>{});
}

TEST_F(KeptEdits, TwoActionsAtOnceRunOneAfterTheOther) {
  (void)kept_file("t1", "notes.md", "a1", "kept\n");
  auto first = std::async(std::launch::async, [&] { return recovery_action(*shell_, "t1", "openSeparately"); });
  auto second = std::async(std::launch::async, [&] { return recovery_action(*shell_, "t1", "discard"); });
  std::vector<std::string> errors{error_of(first.get()), error_of(second.get())};
  // Either thread may win, so the errors are sorted before comparing; the capital "T" sorts before
  // "n".
  std::ranges::sort(errors);
  EXPECT_EQ(errors, (std::vector<std::string>{"The tab has no kept edits.", "no error"}));
  EXPECT_TRUE(lock(shell_->state)->kept_edits.empty());
  // Whichever ran first, the text is never lost without the user's discard: either it has a tab
  // and its copy, or the discard removed it before the other found it gone.
  const auto state = lock(shell_->state);
  // Compares two truths: if openSeparately ran first there are 2 tabs and a1.json is kept, so both
  // are true; if the discard ran first there is 1 tab and an empty store, so both are false.
  EXPECT_EQ(state->tabs.tabs.size() == 2, names_in(store()) == std::vector<std::string>{"a1.json"});
}

TEST_F(KeptEdits, AStoreThatRefusesTheDeleteOrTheNewCopyLeavesTheEntryAndTheFile) {
  (void)kept_file("t1", "notes.md", "a1", "kept\n");
  ::chmod(unsaved_.path().c_str(), 0755);
  const std::string before = *read_file(unsaved_file_path(store(), "a1"));
  // The change of user happens in a child process, so the test's own process keeps its rights. The
  // child works on a copy of the shell in memory; the parent sees only its exit code and the
  // files.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t nobody = 65534;
    // Groups are given up before the user id, since a process that is no longer privileged may not
    // change them. Without the right to do this the child exits with 77, which the parent turns
    // into a skip.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
        ::setresuid(nobody, nobody, nobody) != 0) {
      ::_exit(77);
    }
    // Test failures recorded in the child would not reach the parent, so each check has an exit
    // code of its own, from 10 to 13.
    if (error_of(recovery_action(*shell_, "t1", "discard")) != "Permission denied") ::_exit(10);
    if (const std::string error = error_of(recovery_action(*shell_, "t1", "openSeparately")); error == "no error") {
      std::fprintf(stderr, "openSeparately: %s\n", error.c_str());
      ::_exit(11);
    }
    const auto state = lock(shell_->state);
    if (state->kept_edits.size() != 1 || state->tabs.tabs.size() != 1) ::_exit(12);
    if (!sent().empty()) ::_exit(13);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // An exit code can be read only from a child that exited; one ended by a signal fails here.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot become another user here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "step that failed in the child";
  EXPECT_EQ(read_file(unsaved_file_path(store(), "a1")), before);
}

}  // namespace
}  // namespace tv::app
