/*
 * Saves page texts through a shell with real files in temporary folders and compares the file's
 * bytes, the tab's fields and the messages the page received. Some tests use the fixture's
 * helpers, which run the save on the test's own thread, so the result can be checked at once. The
 * others send a `changed` message to handle_page_message, where a queue does the work, and must
 * wait for the page's answer before they look at the file. Looking at messages or save signals
 * uses them up, so an expectation covers what came since the last look.
 */
#include "app/shell/edits.h"

#include <fmt/format.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/page_inbound.h"
#include "app/testing/fake_page.h"
#include "app/testing/tabs.h"
#include "app/testing/test_shell.h"
#include "core/documents/unsaved_store.h"
#include "core/testing/capture_logger.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using testing::file_tab;
using testing::untitled_tab;
using namespace std::chrono_literals;
using testing::FakePage;
using tv::testing::CaptureLogger;
using tv::testing::names_in;
using tv::testing::read_file;
using tv::testing::TempDir;
using tv::testing::write_file;

// A tab of a file as opening it leaves it: the file's text and format read into the tab.
// A shell with real files and a real unsaved store, whose page has loaded; what the host sends
// the page is recorded.
class Edits : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shell gets the sending end and the fixture keeps the receiving one, so a test can count
    // the settings saves that were asked for.
    auto [sender, receiver] = make_channel<Signal>();
    *lock_signal_sender(shell_->settings_signal) = std::move(sender);
    // Filled here and not in the member's initializer, because the receiver first exists once the
    // channel is made.
    saves_.emplace(std::move(receiver));
    testing::load_page(shell_->editor, page_);
  }

  // The lock is a temporary that lasts to the end of the statement, so the helpers can be called
  // one after another without blocking on themselves.
  void add(Tab tab) { lock(shell_->state)->tabs.tabs.push_back(std::move(tab)); }
  // Returns a copy, which stays readable after the lock is gone but does not follow later changes.
  // The tab must exist, since the result of the search is dereferenced unchecked.
  Tab tab(std::string_view id) { return *find_tab(lock(shell_->state)->tabs.tabs, id); }

  // One `changed` of a file tab handled as the page's queue handles it, then answered.
  DocumentOutcome change(std::string_view id, std::string text, std::optional<std::uint64_t> seq,
                         std::optional<std::uint64_t> version = std::nullopt) {
    // Both calls want the shell's locks free, so no test may hold one here. The page load is read
    // after the write, which makes the answer count as one for the current page; the reload test
    // therefore goes through handle_page_message.
    DocumentOutcome outcome = apply_editor_change(*shell_, id, std::move(text), seq, version);
    handle_doc_outcome(*shell_, outcome, current_page_load(shell_->editor));
    return outcome;
  }

  // What the page got so far, without the tab states.
  std::vector<Json> sent(std::shared_ptr<FakePage> page = nullptr) {
    if (!page) page = page_;
    std::vector<Json> messages;
    // Takes messages until none is waiting. Tab states are left out so that a test can compare the
    // whole list exactly, however many states were sent in between.
    while (auto message = page->try_next()) {
      if ((*message)["type"] != "tabState") messages.push_back(*message);
    }
    return messages;
  }

  // The number of settings saves asked for since the last look.
  int saves() {
    int count = 0;
    while (saves_->try_recv()) ++count;
    return count;
  }

  TempDir files_;
  TempDir unsaved_;
  // Declared after `unsaved_`, whose path the initializer reads: members are built in the order of
  // their declaration.
  std::shared_ptr<Shell> shell_ = testing::bare_shell({}, unsaved_.file("unsaved"));
  std::shared_ptr<FakePage> page_ = std::make_shared<FakePage>();
  std::optional<Receiver<Signal>> saves_;
};

TEST_F(Edits, AChangeIsWrittenAndAcknowledgedOnlyWhenItCarriesANumber) {
  const std::string path = files_.file("a.md");
  write_file(path, "old\n");
  add(file_tab("t1", path));

  // Without a number there is nothing to acknowledge: the outcome is settled, and the page hears
  // nothing although the file was written.
  EXPECT_EQ(change("t1", "first\n", std::nullopt), DocumentOutcome{.settled = true});
  EXPECT_EQ(read_file(path), "first\n");
  EXPECT_EQ(sent(), std::vector<Json>{});

  (void)change("t1", "second\n", 7);
  EXPECT_EQ(read_file(path), "second\n");
  EXPECT_EQ(sent(), std::vector<Json>{Json::parse(R"({"type":"written","docId":"t1","seq":7})")});
  EXPECT_EQ(tab("t1").written_text, "second\n");
  // The folder lists the document and nothing else, so the write left no helper file beside it.
  EXPECT_EQ(names_in(files_.path()), std::vector<std::string>{"a.md"});
}

TEST_F(Edits, AChangeTypedOverAnOlderVersionIsDroppedWithoutAReply) {
  const std::string path = files_.file("a.md");
  write_file(path, "disk\n");
  Tab opened = file_tab("t1", path);
  opened.version = 3;
  add(opened);
  // Taken before the change, so that the check below compares with the length of "disk\n".
  const std::uint64_t length = tab("t1").utf16_len;

  // The text was typed over version 2 while the tab is at 3. It is longer than the tab's text, so
  // a length taken from it by mistake would show.
  EXPECT_EQ(change("t1", "typed over the old text, and longer\n", 9, 2), DocumentOutcome{});
  EXPECT_EQ(read_file(path), "disk\n");
  EXPECT_EQ(sent(), std::vector<Json>{});
  // The dropped text is not the tab's: its length stays the length of the tab's text.
  EXPECT_EQ(tab("t1").utf16_len, length);
  EXPECT_FALSE(tab("t1").requested_text.has_value());

  (void)change("t1", "current\n", 10, 3);
  // Version 3 matches the tab's, so the drop before did not stop the tab from accepting texts.
  EXPECT_EQ(read_file(path), "current\n");
}

TEST_F(Edits, ATextIsWrittenInItsFilesOwnEncodingAndLineEnds) {
  struct Case {
    std::string_view name;
    std::string bytes;  // the file as another program left it
    std::string typed;  // the page's text, line ends as the page sent them
    std::string expected;
    // Length in UTF-16 units with each line end counted as one. The first case has 7 units before
    // the first line end, 1 for it, 2 for the character outside the basic plane and 1 for the last
    // line end: 11.
    std::uint64_t utf16_len;
  };
  // Texts with zero bytes need their length given, or the string would end at the first zero: 2
  // bytes of mark and three 2-byte units make the 8 below. The mark is a literal of its own
  // because the "a" after it would otherwise be read as another digit of the hex escape.
  const Case cases[] = {
      {"UTF-16LE with a byte-order mark and CRLF", std::string("\xFF\xFE" "a\0\r\0\n\0", 8),
       "abc \xC3\xA9 \xE2\x82\xAC\r\n\xF0\x9F\x98\x80\n",
       std::string("\xFF\xFE" "a\0b\0c\0 \0\xE9\0 \0\xAC\x20\r\0\n\0\x3D\xD8\x00\xDE\r\0\n\0", 28), 11},
      // A character the code page cannot hold is written as the code page's writer writes it.
      {"windows-1252", std::string("caf\xE9\n"), "abc \xC3\xA9 \xE2\x82\xAC \xCE\xA9\n",
       std::string("abc \xE9 \x80 &#937;\n"), 10},
      {"UTF-8 with CRLF", "one\r\ntwo\r\n", "one\rtwo\nthree", "one\r\ntwo\r\nthree", 13},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = fmt::format("t{}", ++n);
    const std::string path = files_.file(fmt::format("{}.txt", n));
    write_file(path, c.bytes);
    add(file_tab(id, path));
    (void)change(id, c.typed, 1);
    EXPECT_EQ(read_file(path), c.expected) << c.name;
    EXPECT_EQ(tab(id).utf16_len, c.utf16_len) << c.name;
    // The inner parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas between the braces. Reading the messages in every round also leaves none over for the
    // next case.
    EXPECT_EQ(sent(), std::vector<Json>{(Json{{"type", "written"}, {"docId", id}, {"seq", 1}})}) << c.name;
  }
}

TEST_F(Edits, AFileChangedByAnotherProgramIsNotOverwrittenAndThePageGetsItsText) {
  const std::string path = files_.file("a.md");
  write_file(path, "one\n");
  add(file_tab("t1", path));
  (void)change("t1", "mine\n", 1);
  (void)sent();
  // The other program uses CRLF, which shows that the file keeps its bytes while the page and the
  // tab get the text with plain line feeds.
  write_file(path, "theirs\r\n");

  EXPECT_EQ(change("t1", "mine again\n", 2, 0).event, DocumentOutcome{}.event);
  EXPECT_EQ(read_file(path), "theirs\r\n");
  // `ackSeq` is 1, the number of the last text that reached the file, and not the 2 that was held
  // back. `version` rises to 1, so texts typed over the former content can be told apart from now
  // on.
  EXPECT_EQ(sent(), std::vector<Json>{Json::parse(
                        R"({"type":"external","docId":"t1","text":"theirs\n","version":1,"ackSeq":1})")});
  EXPECT_EQ(tab("t1").version, 1U);
  EXPECT_EQ(tab("t1").disk_text, "theirs\n");
}

TEST_F(Edits, TypingIntoAFileDeletedOnDiskKeepsTheTextWithoutRecreatingTheFile) {
  const std::string path = files_.file("a.md");
  write_file(path, "old\n");
  add(file_tab("t1", path));
  std::filesystem::remove(path);
  // The tab is marked by hand to match the removal; `front()` is the one tab added above.
  lock(shell_->state)->tabs.tabs.front().deleted_on_disk = true;

  EXPECT_EQ(change("t1", "first", 1), DocumentOutcome{});
  EXPECT_EQ(change("t1", "second\r\n", 2), DocumentOutcome{});
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(sent(), std::vector<Json>{});
  // The later text and its number replace the earlier ones, and the text is held with plain line
  // feeds.
  EXPECT_EQ(tab("t1").failed_text, "second\n");
  EXPECT_EQ(tab("t1").pending_seq, 2U);
}

TEST_F(Edits, AnUntitledTextIsKeptPrivatelyUnderAKeyThatTheSettingsRecord) {
  add(untitled_tab("t1"));
  // keep_unsaved_text expects the caller to hold the main lock. The lambda lets go of it on
  // return, which it must, because tab() takes the same lock.
  const auto keep = [&](std::string text) {
    auto state = lock(shell_->state);
    keep_unsaved_text(*shell_, *state, "t1", std::move(text));
  };
  const std::string folder = unsaved_.file("unsaved");

  keep("a\r\nb");
  const std::optional<std::string> first_key = tab("t1").unsaved_key;
  ASSERT_TRUE(first_key.has_value());
  const std::string copy = unsaved_file_path(folder, *first_key);
  auto doc = read_unsaved_doc(read_file(copy).value_or(""));
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->text, "a\nb");
  EXPECT_EQ(doc->name, "Untitled");
  EXPECT_EQ(doc->mode, "markdown");
  // The whole mode is compared, so a single permission for the group or for others makes this
  // fail.
  EXPECT_EQ(std::filesystem::status(copy).permissions(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(tab("t1").disk_text, "a\nb");
  EXPECT_TRUE(tab("t1").dirty);
  // The first text creates a key, and the settings must record it or the copy could not be found
  // by it later.
  EXPECT_EQ(saves(), 1);

  keep("a\nbc");
  EXPECT_EQ(tab("t1").unsaved_key, first_key);
  EXPECT_EQ(read_unsaved_doc(read_file(copy).value_or(""))->text, "a\nbc");
  // The copy was rewritten under the key the settings already hold, so no new save is asked for.
  EXPECT_EQ(saves(), 0);

  // Emptying the tab removes both copy and key, which the settings must record again; `had_text`
  // still remembers that there was a text.
  keep("");
  EXPECT_FALSE(tab("t1").unsaved_key.has_value());
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_FALSE(tab("t1").dirty);
  EXPECT_TRUE(tab("t1").had_text);
  EXPECT_EQ(saves(), 1);

  keep("again");
  ASSERT_TRUE(tab("t1").unsaved_key.has_value());
  // A deleted copy's key is not taken up again: the next text gets a new one and therefore another
  // settings save.
  EXPECT_NE(tab("t1").unsaved_key, first_key);
  EXPECT_EQ(saves(), 1);
}

TEST_F(Edits, AnUntitledTextThatCannotBeKeptIsRefusedUntilAStoreSucceeds) {
  // The store's folder cannot be made: a file stands where it should be.
  write_file(unsaved_.file("unsaved"), "not a folder");
  add(untitled_tab("t1"));
  CaptureLogger logger;
  const auto answer = [&](std::uint64_t seq) {
    // The change is answered from the queue, so the loop below waits for the page's next message
    // and passes over tab states.
    handle_page_message(shell_, Json{{"type", "changed"}, {"docId", "t1"}, {"text", "kept"}, {"seq", seq}});
    for (;;) {
      auto message = page_->next(30s);
      if (!message) return Json();
      if ((*message)["type"] != "tabState") return *message;
    }
  };
  const Json refused = answer(1);
  EXPECT_EQ(refused["type"], "writeFailed");
  EXPECT_EQ(refused["seq"], 1);
  ASSERT_TRUE(tab("t1").error.has_value());
  // The page is told the same text that the tab keeps as its error.
  EXPECT_EQ(refused["error"], tab("t1").error->message);
  EXPECT_FALSE(tab("t1").error->message.empty());
  const auto records = logger.records();
  EXPECT_TRUE(std::ranges::any_of(records, [](const auto& r) {
    return r.message.starts_with("Write failed for the unsaved store: ");
  }));
  // The obstacle still stands, so a second try is refused as well and is not taken as stored.
  EXPECT_EQ(answer(2)["type"], "writeFailed");

  // With the file gone the store can make its folder, and the next text clears the tab's error.
  std::filesystem::remove(unsaved_.file("unsaved"));
  EXPECT_EQ(answer(3), Json::parse(R"({"type":"written","docId":"t1","seq":3})"));
  EXPECT_FALSE(tab("t1").error.has_value());
}

// The page's changes of one document come on one queue: each is written after the one before,
// so the file ends with the last text and the acknowledgements come in order.
TEST_F(Edits, QuickChangesOfOneDocumentAreWrittenInTheirOrder) {
  const std::string path = files_.file("a.md");
  write_file(path, "");
  add(file_tab("t1", path));
  constexpr int changes = 40;
  // Sent without waiting for answers, so that changes can pile up. All carry version 0: the tab's
  // own writes do not raise its version, or the later ones would be dropped as outdated.
  for (int seq = 1; seq <= changes; ++seq) {
    handle_page_message(shell_, Json{{"type", "changed"},
                                     {"docId", "t1"},
                                     {"text", fmt::format("text {}\n", seq)},
                                     {"seq", seq},
                                     {"version", 0}});
  }
  int expected = 1;
  while (expected <= changes) {
    const auto message = page_->next(30s);
    ASSERT_TRUE(message.has_value());
    if ((*message)["type"] == "tabState") continue;
    // Any message other than a tab state or the very next number ends the test, so a missing,
    // doubled or swapped acknowledgement is noticed.
    ASSERT_EQ(*message, (Json{{"type", "written"}, {"docId", "t1"}, {"seq", expected}}));
    ++expected;
  }
  // Safe to read without a further wait, because the last acknowledgement follows the last write.
  EXPECT_EQ(read_file(path), fmt::format("text {}\n", changes));
}

// A page that loaded again numbers its texts from 1: an answer to the page before must not
// reach it, or it would take the old number for one of its own.
TEST_F(Edits, AnAcknowledgementFromBeforeAReloadIsNotSent) {
  const std::string path = files_.file("a.md");
  write_file(path, "");
  add(file_tab("t1", path));
  const auto reloaded = std::make_shared<FakePage>();
  {
    // The write waits while the page loads again.
    auto writing = lock(shell_->write_lock);
    // The write lock is held here, so this change cannot be written until the block ends, and by
    // then the new page has loaded. The call must return without waiting for the write, or the
    // test would block itself.
    handle_page_message(shell_, Json{{"type", "changed"}, {"docId", "t1"}, {"text", "before\n"}, {"seq", 1}});
    testing::load_page(shell_->editor, reloaded);
  }
  // Number 2 tells this answer from a stray one to the old page's 1. Since changes of one document
  // keep their order, an answer to the first would arrive before this one and be caught in
  // `answers`.
  handle_page_message(shell_, Json{{"type", "changed"}, {"docId", "t1"}, {"text", "after\n"}, {"seq", 2}});
  std::vector<Json> answers;
  while (answers.empty()) {
    const auto message = reloaded->next(30s);
    ASSERT_TRUE(message.has_value());
    if ((*message)["type"] != "tabState") answers.push_back(*message);
  }
  EXPECT_EQ(answers, std::vector<Json>{Json::parse(R"({"type":"written","docId":"t1","seq":2})")});
  EXPECT_EQ(read_file(path), "after\n");
  EXPECT_EQ(sent(reloaded), std::vector<Json>{});
  // The old page must not get the acknowledgement either.
  for (const Json& message : sent()) EXPECT_NE(message["type"], "written") << message;
}

// The write of a user who may not write the file's folder, for real: a child process that drops
// to the user "nobody". Exit status 0 is success, 77 means no other user here.
TEST_F(Edits, AWriteThatIsNotAllowedLogsTheSystemsTextWithItsCodeAndTellsThePageTheText) {
  // Mode 0755 lets another user enter and list the folder but not create or replace files in it.
  std::filesystem::permissions(files_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                  std::filesystem::perms::group_exec |
                                                  std::filesystem::perms::others_read |
                                                  std::filesystem::perms::others_exec);
  const std::string path = files_.file("a.md");
  write_file(path, "old\n");
  ::chmod(path.c_str(), 0644);
  add(file_tab("t1", path));
  // The child works on its own copy of the fixture, so nothing it finds is visible in the parent
  // except its exit status.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Checks in here end in `_exit` with a number of their own, 10 to 14, because a failed
  // expectation would stay in the child. `_exit` also skips the exit handlers and buffered output
  // inherited from the parent.
  if (child == 0) {
    constexpr uid_t nobody = 65534;
    // The order matters: once the user id is dropped, the process has no right left to change its
    // groups.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
        ::setresuid(nobody, nobody, nobody) != 0) {
      ::_exit(77);
    }
    CaptureLogger logger;
    const DocumentOutcome outcome = change("t1", "new\n", 4);
    const auto* failed = outcome.as<DocumentEvent::WriteFailed>();
    if (!failed || failed->os_code != EACCES || failed->error != "Permission denied") ::_exit(10);
    const auto records = logger.records();
    // 13 is the value of EACCES on Linux. The log line carries it, while the page's message below
    // holds the bare text.
    const std::string line = fmt::format("Write failed for {}: Permission denied (os error 13)", path);
    if (std::ranges::none_of(records, [&](const auto& r) { return r.message == line; })) ::_exit(11);
    if (sent() != std::vector<Json>{Json::parse(
                      R"({"type":"writeFailed","docId":"t1","seq":4,"error":"Permission denied"})")}) {
      ::_exit(12);
    }
    if (read_file(path) != "old\n") ::_exit(13);
    // The text that could not be written stays in the tab together with the error, so it is not
    // lost.
    if (tab("t1").failed_text != "new\n" || !tab("t1").error) ::_exit(14);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status, so this must hold before the status is read.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot become another user here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "step that failed in the child";
}

}  // namespace
}  // namespace tv::app
