/*
 * Checks what a starting or reloading page is sent, by reading the shell's outgoing queue instead
 * of running a page. The fixture writes real files, opens them as tabs and empties the queue; a
 * test then alters a tab or its file, calls `on_page_ready` and looks at the queued messages and
 * the tabs. The last tests use the pause between reading the files and sending the tabs to play
 * another thread's write or close.
 */
#include "app/editor/page_start.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/editor/page_messages.h"
#include "app/shell/document_shell.h"
#include "app/testing/test_shell.h"
#include "core/documents/tab_write.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using testing::bare_shell;
using tv::testing::TempDir;
using tv::testing::write_file;

// The two arguments end up as `instance` and `updatedFrom` in the `host` message. The receiving
// end of the spell channel is dropped on return, so nothing here takes spell requests.
std::shared_ptr<Shell> shell_of_instance(std::string instance, std::string updated_from) {
  auto [sender, receiver] = make_channel<SpellRequest>();
  auto shell = std::make_shared<Shell>(ShellInit{.app = tvfw::testing::detached_app(),
                                                 .spell_requests = std::move(sender),
                                                 .state = {},
                                                 .settings_path = "/d/settings.json",
                                                 .unsaved_dir = "/d/unsaved",
                                                 .documents_dir = "/d",
                                                 .instance = std::move(instance),
                                                 .updated_from = std::move(updated_from),
                                                 .privacy_notice_seen = "1.0.0",
                                                 .chrome = {}});
  shell->app.manage(shell);
  return shell;
}

// What the page would receive, each message as its type and, when it has one, its docId.
std::vector<std::string> sent(Shell& shell) {
  std::vector<std::string> out;
  for (const Json& message : testing::queued_messages(shell)) {
    std::string line = message.at("type");
    if (message.contains("docId")) line += " " + message.at("docId").get<std::string>();
    out.push_back(std::move(line));
  }
  return out;
}

// Forgets what was sent, as a page that loads again does.
void drop_sent(Shell& shell) {
  lock(shell.editor.link)->queue.clear();
}

// Gives a JSON null when no such message was sent, so a missing message shows as a failed
// comparison.
Json first_of_type(Shell& shell, std::string_view type) {
  for (const Json& message : testing::queued_messages(shell)) {
    if (message.at("type") == type) return message;
  }
  return nullptr;
}

Json open_of(Shell& shell, std::string_view doc_id) {
  for (const Json& message : testing::queued_messages(shell)) {
    // The type is tested first because `at` throws for messages without a `docId`, such as the
    // whole host part.
    if (message.at("type") == "open" && message.at("docId") == doc_id) return message;
  }
  return nullptr;
}

const std::vector<std::string> host_part = {"host",   "windowState", "updateState",     "theme",   "settings",
                                            "keymap", "layout",      "settingsChanged", "tabState"};

TEST(SendHostInfo, SendsTheHostAndTheStateInOrder) {
  const auto shell = shell_of_instance("work", "1.0.0");
  send_host_info(*shell);
  EXPECT_EQ(sent(*shell), host_part);
  for (const Json& message : testing::queued_messages(*shell)) {
    // The settings object comes first in settingsChanged, its type after it.
    if (message["type"] == "settingsChanged") continue;
    EXPECT_TRUE(follows_host_message_table(message)) << message.dump();
  }
  // Comparing the dumped text fixes the field order as well as the values. The locale depends on
  // the machine, so it is taken from the message itself and not checked.
  EXPECT_EQ(first_of_type(*shell, "host").dump(),
            R"({"type":"host","platform":"linux","version":"1.0.1","fileUrlBase":"tessaravinefile://localhost/",)"
            R"("instance":"work","locale":)" +
                first_of_type(*shell, "host")["locale"].dump() +
                R"(,"updatedFrom":"1.0.0","privacyNoticeSeen":"1.0.0","writeAcks":true})");
}

// The shell remembers the last window and tab state it sent. Unless `send_host_info` forgot them,
// the second call could leave out `windowState` and `tabState` as unchanged.
TEST(SendHostInfo, SendsTheWindowAndTabStateAgainWhenAnEarlierPageGotThem) {
  const auto shell = bare_shell();
  send_host_info(*shell);
  drop_sent(*shell);
  send_host_info(*shell);
  EXPECT_EQ(sent(*shell), host_part);
}

class OnPageReady : public ::testing::Test {
 protected:
  std::string open_file(std::string_view name, std::string_view text) {
    const std::string path = dir_.file(name);
    write_file(path, text);
    const std::string files[] = {path};
    const auto ids = open_paths(*shell_, files, true, {});
    // EXPECT, as ASSERT cannot return from a function with a result; the next line therefore
    // handles the empty list itself.
    EXPECT_EQ(ids.size(), 1U);
    return ids.empty() ? std::string() : ids.front();
  }

  // Runs `change` with the state locked, so it must not lock the state itself. A failed ASSERT
  // leaves only this helper, not the test.
  template <class Change>
  void change_tab(const std::string& id, Change change) {
    auto state = lock(shell_->state);
    Tab* tab = find_tab(state->tabs.tabs, id);
    ASSERT_NE(tab, nullptr);
    change(*tab);
  }

  // A copy made under the lock, to be read after it is released. The id must belong to an open
  // tab, since the lookup is not checked.
  Tab tab(const std::string& id) {
    auto state = lock(shell_->state);
    return *find_tab(state->tabs.tabs, id);
  }

  // Declared before the shell so that it is destroyed after it.
  TempDir dir_;
  std::shared_ptr<Shell> shell_ = shell_of_instance("work", "1.0.0");
};

TEST_F(OnPageReady, WithoutTabsSendsOnlyTheHostPartWithAnEmptyTabState) {
  on_page_ready(*shell_);
  EXPECT_EQ(sent(*shell_), host_part);
  EXPECT_EQ(first_of_type(*shell_, "tabState")["tabs"], Json::array());
}

// The untitled tab is opened last but not made active, so `show` names the second file. Having no
// path, it is not read from disk and sends the `disk_text` set here.
TEST_F(OnPageReady, SendsEveryTabThenShowThenTheHostPart) {
  const std::string first = open_file("first.md", "# First\n");
  const std::string second = open_file("second.md", "# Second\n");
  const std::string untitled = open_untitled_tab(*shell_, false);
  change_tab(untitled, [](Tab& tab) { tab.disk_text = "kept in the store"; });
  change_tab(first, [](Tab& tab) {
    tab.written_seq = 7;
    tab.pending_seq = 8;
  });
  drop_sent(*shell_);

  on_page_ready(*shell_);
  std::vector<std::string> expected = {"open " + first, "open " + second, "open " + untitled, "show " + second};
  expected.insert(expected.end(), host_part.begin(), host_part.end());
  EXPECT_EQ(sent(*shell_), expected);
  EXPECT_EQ(open_of(*shell_, untitled)["text"], "kept in the store");
  EXPECT_FALSE(open_of(*shell_, untitled).contains("recovery"));
  // The new page numbers its changes from 1 again.
  EXPECT_EQ(tab(first).written_seq, std::nullopt);
  EXPECT_EQ(tab(first).pending_seq, std::nullopt);
  const Json host = first_of_type(*shell_, "host");
  EXPECT_EQ(host["writeAcks"], true);
  EXPECT_EQ(host["instance"], "work");
  EXPECT_EQ(host["updatedFrom"], "1.0.0");
  EXPECT_EQ(first_of_type(*shell_, "tabState")["tabs"].size(), 3U);
}

// Nothing in the tab moved, so the file's present content is recorded: `after\r\n` becomes
// `after\n` with the `crlf` flag set, and the version stays 0.
TEST_F(OnPageReady, AFileChangedOnDiskIsSentAsItIsNowWithTheSameVersion) {
  const std::string id = open_file("notes.md", "before\n");
  write_file(dir_.file("notes.md"), "after\r\n");
  drop_sent(*shell_);

  on_page_ready(*shell_);
  EXPECT_EQ(open_of(*shell_, id)["text"], "after\n");
  EXPECT_EQ(open_of(*shell_, id)["version"], 0);
  EXPECT_EQ(tab(id).disk_text, "after\n");
  EXPECT_TRUE(tab(id).format.crlf);
}

// A held `failed_text` keeps the file from being read at all, so `failed.md` does not fall back to
// its old content. The folder's tab has no held text: its read is tried, fails, and `disk_text` is
// sent.
TEST_F(OnPageReady, ATabKeepsItsNewestTextWhenTheFileCannotGiveIt) {
  const std::string deleted = open_file("deleted.md", "on disk\n");
  const std::string failed = open_file("failed.md", "on disk\n");
  const std::string folder = open_file("folder.md", "on disk\n");
  std::filesystem::remove(dir_.file("deleted.md"));
  change_tab(deleted, [](Tab& tab) {
    tab.deleted_on_disk = true;
    tab.failed_text = "typed while it was gone\n";
  });
  change_tab(failed, [](Tab& tab) { tab.failed_text = "typed, not written\n"; });
  // Replaced on disk by something that is no text file.
  std::filesystem::remove(dir_.file("folder.md"));
  std::filesystem::create_directory(dir_.file("folder.md"));
  drop_sent(*shell_);

  on_page_ready(*shell_);
  EXPECT_EQ(open_of(*shell_, deleted)["text"], "typed while it was gone\n");
  EXPECT_EQ(open_of(*shell_, failed)["text"], "typed, not written\n");
  EXPECT_EQ(open_of(*shell_, folder)["text"], "on disk\n");
  // The held texts still wait for their file.
  EXPECT_EQ(tab(deleted).failed_text, "typed while it was gone\n");
  EXPECT_EQ(tab(failed).failed_text, "typed, not written\n");
}

// With the file gone, `newest_text` decides: `disk_text_latest` is off, so the written text goes
// before the older `read\n`.
TEST_F(OnPageReady, ATextWrittenButNotYetReadAgainIsSentWhenTheFileIsGone) {
  const std::string id = open_file("notes.md", "read\n");
  change_tab(id, [](Tab& tab) {
    tab.written_text = "written last\n";
    tab.disk_text_latest = false;
  });
  std::filesystem::remove(dir_.file("notes.md"));
  drop_sent(*shell_);

  on_page_ready(*shell_);
  EXPECT_EQ(open_of(*shell_, id)["text"], "written last\n");
}

// The read has already returned `old\n` when the write ends. The tab's texts then differ from the
// copy taken before, so the read is thrown away and the tab's newest text sent.
TEST_F(OnPageReady, AWriteThatFinishesWhileTheFilesAreReadWinsOverTheRead) {
  const std::string path = dir_.file("notes.md");
  const std::string id = open_file("notes.md", "old\n");
  drop_sent(*shell_);

  testing::on_page_ready_with_pause(*shell_, [&] {
    WriteJob job;
    {
      // The state lock covers only the making of the job and is free during the file write, which
      // takes `write_lock` instead.
      auto state = lock(shell_->state);
      Tab& tab = *find_tab(state->tabs.tabs, id);
      job = make_write_job(tab, path, "new\n", tab.format, WriteKind::Edit, 3);
    }
    const WriteOutcome outcome = [&] {
      auto writing = lock(shell_->write_lock);
      return write_document_file(job);
    }();
    // Released when the callback returns, which it has to be, as `on_page_ready_with_pause` locks
    // the state next.
    auto state = lock(shell_->state);
    (void)finish_document_write(*find_tab(state->tabs.tabs, id), job, outcome);
  });
  EXPECT_EQ(tv::testing::read_file(path), "new\n");
  EXPECT_EQ(open_of(*shell_, id)["text"], "new\n");
  EXPECT_EQ(tab(id).written_text, "new\n");
}

// Sending goes through the tabs open now, not the earlier copies, so the closed tab's finished
// read is left unused.
TEST_F(OnPageReady, ATabClosedWhileTheFilesAreReadIsNotSent) {
  const std::string first = open_file("first.md", "one\n");
  const std::string second = open_file("second.md", "two\n");
  drop_sent(*shell_);

  testing::on_page_ready_with_pause(*shell_, [&] {
    auto state = lock(shell_->state);
    remove_tab_from_panes(state->panes, first);
    (void)remove_tab_at(state->tabs, *tab_index(state->tabs.tabs, first));
  });
  EXPECT_EQ(open_of(*shell_, first), nullptr);
  EXPECT_EQ(open_of(*shell_, second)["text"], "two\n");
}

}  // namespace
}  // namespace tv::app
