/*
 * Runs closes against a real shell in temporary folders, with a scripted page supplying the
 * editor's text and scripted answers in place of the dialogs. The fixture puts tabs straight into
 * the shell's state; a test then calls `try_close_tab` and compares the outcome, the files on
 * disk, the stored unsaved copies, the remaining tabs and the messages sent to the page. A table
 * of cases covers who closes, what state the tab is in and what is answered. The tests after it
 * cover missing page text, a page reload, the last tab, overlapping closes, new sheets, table
 * sizes and the choice of the next tab.
 */
#include "app/shell/close_tab.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app/editor/page_handshake.h"
#include "app/shell/edits.h"
#include "app/shell/save.h"
#include "app/shell/tabs_panes.h"
#include "app/shell/watch_shell.h"
#include "app/testing/scripted_page.h"
#include "app/testing/tabs.h"
#include "core/base/sync.h"
#include "core/documents/document_file.h"
#include "core/documents/pane_layout.h"
#include "core/documents/tab_write.h"
#include "core/settings/closed_tables.h"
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

// Turns a result into one string, so that a single comparison covers both the outcome and the
// error. The code is shown only when it is not `None`, which is why the deleted file's refusal is
// expected as "refused: ..." without a number.
std::string describe(const std::expected<CloseOutcome, ControlError>& result) {
  if (!result) {
    const ControlError& error = result.error();
    return error.code == ErrorCode::None ? fmt::format("refused: {}", error.message)
                                         : fmt::format("refused [{}]: {}", static_cast<int>(error.code), error.message);
  }
  switch (*result) {
    case CloseOutcome::Closed: return "closed";
    case CloseOutcome::LeftOpen: return "left open";
    case CloseOutcome::LeftOpenAfterOutsideChange: return "left open after an outside change";
  }
  return "?";
}

// Must keep the same format as the coded branch of `describe`, since the two strings are compared.
std::string refusal(ErrorCode code, std::string_view message) {
  return fmt::format("refused [{}]: {}", static_cast<int>(code), message);
}

// A real shell with its files in a temporary folder, a page scripted per tab, and questions
// answered as the test says.
class Closing : public ::testing::Test {
 protected:
  // Adds a tab under the main lock without going through the shell's own opening of tabs. The
  // first tab added becomes the active one. The id is read before the tab is moved into the list.
  void add(Tab tab) {
    auto state = lock(shell_->state);
    add_tab_to_focused_pane(state->panes, tab.id);
    // The id must be one character followed by a number, or `stoull` throws. The counter keeps the
    // highest number seen: adding "t2" and then "t1" leaves it at 2 or above, so a tab the shell
    // creates later does not reuse an id.
    state->tabs.next = std::max<std::uint64_t>(state->tabs.next, std::stoull(tab.id.substr(1)));
    if (!state->tabs.active) state->tabs.active = tab.id;
    state->tabs.tabs.push_back(std::move(tab));
  }
  std::optional<Tab> tab(std::string_view id) {
    const Tab* found = find_tab(lock(shell_->state)->tabs.tabs, id);
    return found ? std::optional(*found) : std::nullopt;
  }
  std::vector<std::string> tab_ids() {
    std::vector<std::string> ids;
    for (const Tab& tab : lock(shell_->state)->tabs.tabs) ids.push_back(tab.id);
    return ids;
  }
  // Every question answered `answer`; what was asked is kept in `asked_`. "Save" saves as
  // `saved_as_`.
  CloseQuestions answering(std::string answer) {
    // The hooks hold `this` and a copy of the answer, so they must not outlive the fixture.
    // `saved_as_` is read when a save happens, not when the hooks are made.
    return CloseQuestions{
        .ask =
            [this, answer](Shell&, const CloseQuestion& question) {
              // Gives for example "unsavedClose Untitled: Save changes? / Do you want to save
              // Untitled? / Save", so one string checks the page's fields and the native texts
              // together.
              asked_.push_back(fmt::format("{} {}: {} / {} / {}", question.dialog["kind"].get<std::string>(),
                                           question.dialog["name"].get<std::string>(), question.title,
                                           question.message, question.first_label));
              return answer;
            },
        .ask_after_save_failure =
            [this, answer](Shell&, std::string_view path, const ControlError& error) {
              asked_.push_back(fmt::format("saveFailed {}: {}", path, error.message));
              return answer;
            },
        .save_as_with_dialog = [this](Shell& shell, std::string_view tab_id,
                                      const std::string& text) -> std::optional<std::string> {
          // This is the real save as with only the choice of path scripted, so a "save" answer
          // leaves a file that the test can read back.
          if (!save_as(shell, tab_id, saved_as_, text)) return std::nullopt;
          return saved_as_;
        },
    };
  }

  TempDir files_;
  TempDir data_;
  // Declared after `data_` because members are initialized in order and the shell takes its folder
  // from it.
  std::shared_ptr<Shell> shell_ = testing::shell_in_folder(data_.path());
  std::string unsaved_dir_ = data_.file("unsaved");
  std::string saved_as_ = files_.file("saved.md");
  std::vector<std::string> asked_;
};

// The state the tab is brought into before the close; the table test sets up each one with real
// file operations.
enum class Kind { Untitled, File, Deleted, ChangedJustBefore, LastWriteFailed };

// One row: the situation, the scripted answer and what must be true afterwards. The answer is also
// given in rows that expect no question, where it must have no effect.
struct MatrixCase {
  Kind kind;
  CloseBy by;
  std::string answer;
  std::string outcome;  // "{error}" stands for the tab's recorded write error
  std::string asked;    // "" for no question
  // The text expected at the tab's own path, none when no file may be there.
  std::optional<std::string> file;
  // The text expected at `saved_as_`, none when no save as may have happened.
  std::optional<std::string> saved_as;
  // How many copies the unsaved store may still hold after the close.
  std::size_t copies;
};

TEST_F(Closing, AskTheUserOrRefuseTheAgentOnlyWhereTextWouldBeLost) {
  const std::string untitled_text = "Untitled has unsaved text and no file, so it stays open. Save it to a path first, "
                                    "or ask the user to close it.";
  const std::string deleted_text = "refused: The file of a.md was deleted, and its text is nowhere else, so the tab "
                                   "stays open. Save it to a path first, or ask the user to close it.";
  const std::string changed_text = "Not closed. Another program changed this file just before your close. The tab "
                                   "now holds that change as well. Read the tab again, then close it.";
  const std::string unsaved_question = "unsavedClose Untitled: Save changes? / Do you want to save Untitled? / Save";
  const std::string deleted_question = "deletedOnDisk a.md: File deleted / a.md was deleted on disk. Save it again? "
                                       "/ Save";
  const std::string failed_question = "saveFailed {path}: {error}";
  const auto user = CloseBy::User;
  const auto agent = CloseBy::Agent;
  const std::optional<std::string> none;
  // Differs from the "old\n" first put in the file, so finding it on disk proves that the close
  // wrote the page's text.
  const std::optional<std::string> typed = "typed\n";
  // "later" stands for an answer the close does not know, which must act like "cancel". Saving a
  // deleted file writes it again at its old path, so `file` is set and `saved_as` is none; after a
  // failed write the save goes to a new path, so it is the other way round.
  const std::vector<MatrixCase> cases = {
      {Kind::Untitled, user, "save", "closed", unsaved_question, none, "draft\n", 0},
      {Kind::Untitled, user, "discard", "closed", unsaved_question, none, none, 0},
      {Kind::Untitled, user, "cancel", "left open", unsaved_question, none, none, 1},
      {Kind::Untitled, user, "later", "left open", unsaved_question, none, none, 1},
      {Kind::Untitled, agent, "save", refusal(ErrorCode::UnsavedText, untitled_text), "", none, none, 1},
      {Kind::File, user, "cancel", "closed", "", typed, none, 0},
      {Kind::File, agent, "cancel", "closed", "", typed, none, 0},
      {Kind::Deleted, user, "save", "closed", deleted_question, typed, none, 0},
      {Kind::Deleted, user, "discard", "closed", deleted_question, none, none, 0},
      {Kind::Deleted, user, "cancel", "left open", deleted_question, none, none, 0},
      {Kind::Deleted, user, "later", "left open", deleted_question, none, none, 0},
      {Kind::Deleted, agent, "save", deleted_text, "", none, none, 0},
      {Kind::ChangedJustBefore, user, "save", "left open after an outside change", "", "theirs\n", none, 0},
      {Kind::ChangedJustBefore, agent, "save", refusal(ErrorCode::ChangedOnDisk, changed_text), "", "theirs\n", none,
       0},
      {Kind::LastWriteFailed, user, "save", "closed", failed_question, none, typed, 0},
      {Kind::LastWriteFailed, user, "discard", "closed", failed_question, none, none, 0},
      {Kind::LastWriteFailed, user, "cancel", "left open", failed_question, none, none, 0},
      {Kind::LastWriteFailed, user, "later", "left open", failed_question, none, none, 0},
      {Kind::LastWriteFailed, agent, "save", "refused: {error}", "", none, none, 0},
  };
  for (std::size_t row = 0; row < cases.size(); ++row) {
    const MatrixCase& c = cases[row];
    SCOPED_TRACE(fmt::format("row {}", row + 1));
    TempDir files;
    TempDir data;
    // The fixture's members are reassigned instead of using locals because `add`, `tab` and
    // `answering` work through them. A new shell and new folders keep one row's tabs, copies and
    // files out of the next.
    shell_ = testing::shell_in_folder(data.path());
    unsaved_dir_ = data.file("unsaved");
    saved_as_ = files.file("saved.md");
    asked_.clear();
    // The file gets a folder of its own so that the folder can be moved away to make a write fail.
    const std::string folder = files.file("notes");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/a.md";
    // Another tab, so that no row closes the last one.
    add(untitled_tab("t2", "Untitled 2"));
    if (c.kind == Kind::Untitled) {
      add(untitled_tab("t1", "Untitled"));
      // Puts one copy in the unsaved store, so a count of 0 after a close shows that the copy was
      // removed.
      keep_unsaved_text(*shell_, *lock(shell_->state), "t1", "draft\n");
    } else {
      write_file(path, "old\n");
      add(file_tab("t1", path));
    }
    if (c.kind == Kind::Deleted) {
      // Removing the file is followed by marking the tab directly, so the row does not depend on
      // when a file watcher would report it.
      std::filesystem::remove(path);
      mark_deleted_on_disk(lock(shell_->state)->tabs.tabs, std::vector<std::string>{"t1"});
    }
    // Nothing here tells the shell about this write, so it is left to the close's final write to
    // find it.
    if (c.kind == Kind::ChangedJustBefore) write_file(path, "theirs\n");
    std::string recorded_error;
    if (c.kind == Kind::LastWriteFailed) {
      // With its folder gone the file cannot be written, and the path stays unwritable during the
      // close as well, so the final write fails too.
      std::filesystem::rename(folder, files.file("away"));
      ASSERT_NE(apply_editor_change(*shell_, "t1", "typed\n", 1, 0).as<DocumentEvent::WriteFailed>(), nullptr);
      // The error's wording comes from the failed write itself, so it is recorded here and put in
      // for "{error}" instead of being spelled out in the table.
      recorded_error = tab("t1")->error->message;
    }
    // The table is built before a row's path and error are known. This puts them in, at the first
    // place each placeholder occurs: "saveFailed {path}: {error}" becomes the row's path and the
    // recorded message, and a text without placeholders comes back unchanged.
    const auto fill = [&](std::string text) {
      for (const auto& [from, to] : {std::pair<std::string, std::string>{"{path}", path}, {"{error}", recorded_error}}) {
        if (auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
      }
      return text;
    };

    ScriptedPage page(*shell_);
    page.answer("t1", c.kind == Kind::Untitled ? "draft\n" : "typed\n");
    EXPECT_EQ(describe(try_close_tab(*shell_, "t1", c.by, answering(c.answer))), fill(c.outcome));
    // An empty `asked` means an empty list, not one empty question. Comparing the whole list also
    // catches a question asked twice.
    EXPECT_EQ(asked_, c.asked.empty() ? std::vector<std::string>{} : std::vector<std::string>{fill(c.asked)});
    EXPECT_EQ(tab("t1").has_value(), c.outcome != "closed");
    EXPECT_EQ(read_file(path), c.file);
    EXPECT_EQ(read_file(saved_as_), c.saved_as);
    EXPECT_EQ(stored_copies(unsaved_dir_).size(), c.copies);
    if (c.outcome == "closed") {
      // Waits because the message may arrive after the close has returned. The comparison is
      // exact, so an additional field would fail it.
      EXPECT_TRUE(page.wait_for([](const Json& m) { return m == Json{{"type", "close"}, {"docId", "t1"}}; }));
    }
    if (c.kind == Kind::ChangedJustBefore) {
      const bool by_user = c.by == user;
      EXPECT_TRUE(page.wait_for([by_user](const Json& m) {
        // A message without a reason reads as "none": the user's close must carry "close", and the
        // agent's must carry no reason.
        return m["type"] == "external" && m["text"] == "theirs\n" && m.value("reason", "none") == (by_user ? "close" : "none");
      }));
      EXPECT_EQ(tab("t1")->disk_text, "theirs\n");
    }
    // Whether the tab was closed, kept or refused, the close must leave no entry behind in either
    // list.
    EXPECT_EQ(lock(shell_->state)->closes_under_way, std::vector<std::string>{});
    EXPECT_EQ(lock(shell_->state)->closing, std::vector<std::string>{});
  }
}

// The page gives no text and nothing is held back, but the last write failed and a look at the
// unchanged file came meanwhile: that write's text still goes to the file before the tab closes.
TEST_F(Closing, TheTextOfTheLastFailedWriteIsWrittenWhenThePageGivesNone) {
  add(untitled_tab("t2", "Untitled 2"));
  const std::string folder = files_.file("notes");
  std::filesystem::create_directory(folder);
  const std::string path = folder + "/a.md";
  write_file(path, "old\n");
  add(file_tab("t1", path));
  // The folder is away only for the one write, so that the write fails; it is back before the
  // close, whose own write can then succeed.
  std::filesystem::rename(folder, files_.file("away"));
  ASSERT_NE(apply_editor_change(*shell_, "t1", "unsaved words\n", 1, 0).as<DocumentEvent::WriteFailed>(), nullptr);
  std::filesystem::rename(files_.file("away"), folder);
  look_at_changed_path(*shell_, path);
  // Without this the test would prove little: the look has cleared `failed_text`, so the words
  // must reach the close from elsewhere in the shell's state.
  ASSERT_FALSE(tab("t1")->failed_text.has_value());

  ScriptedPage page(*shell_);
  page.answer_without_text("t1");
  EXPECT_EQ(describe(try_close_tab(*shell_, "t1", CloseBy::Agent, answering("cancel"))), "closed");
  EXPECT_EQ(read_file(path), "unsaved words\n");
}

// Without the page's text a close goes on with what the host holds: the untitled tab's copy of
// the last change, and for a file with nothing held back nothing to write.
TEST_F(Closing, ASilentPageLeavesTheCloseToTheHostsCopy) {
  add(untitled_tab("t1", "Untitled"));
  keep_unsaved_text(*shell_, *lock(shell_->state), "t1", "draft\n");
  const std::string path = files_.file("a.md");
  write_file(path, "old\n");
  add(file_tab("t2", path));
  add(untitled_tab("t3", "Untitled 2"));
  // No answer is scripted for any tab, so each close here may wait up to `close_read_timeout`
  // before going on.
  ScriptedPage page(*shell_);
  EXPECT_EQ(describe(try_close_tab(*shell_, "t1", CloseBy::Agent)),
            refusal(ErrorCode::UnsavedText, "Untitled has unsaved text and no file, so it stays open. Save it to a "
                                            "path first, or ask the user to close it."));
  // If a question were asked, "cancel" would keep the tab open, so "closed" and the empty list
  // both show that none was.
  EXPECT_EQ(describe(try_close_tab(*shell_, "t2", CloseBy::User, answering("cancel"))), "closed");
  EXPECT_EQ(asked_, std::vector<std::string>{});
  EXPECT_EQ(read_file(path), "old\n");
  EXPECT_EQ(tab_ids(), (std::vector<std::string>{"t1", "t3"}));
}

// With the application's own questions: the close asks in the ready page, and a question that a
// page reload leaves unanswered counts as cancel, so the tab stays with its text.
TEST_F(Closing, TheQuestionIsAskedInThePageAndOneLostInAReloadKeepsTheTab) {
  add(untitled_tab("t1", "Untitled"));
  add(untitled_tab("t2", "Untitled 2"));
  keep_unsaved_text(*shell_, *lock(shell_->state), "t2", "kept\n");
  // Keeps a wrong close of t2 from being the close of the last tab, which would quit the test
  // process.
  add(untitled_tab("t3", "Untitled 3"));
  ScriptedPage page(*shell_);
  page.answer("t1", "draft\n");
  page.answer("t2", "kept\n");
  page.answer_dialogs("discard");
  // No questions are passed, so the default `close_questions()` is used and the dialog goes
  // through the page.
  EXPECT_EQ(describe(try_close_tab(*shell_, "t1", CloseBy::User)), "closed");
  EXPECT_TRUE(page.wait_for([](const Json& m) {
    return m == Json{{"kind", "unsavedClose"}, {"name", "Untitled"}, {"type", "dialog"}, {"dialogId", "d1"}};
  }));

  page.answer_dialogs(std::nullopt);
  // Runs on another thread because a question has no time limit: the close returns only once the
  // reload below settles it.
  auto lost = std::async(std::launch::async, [&] { return describe(try_close_tab(*shell_, "t2", CloseBy::User)); });
  // The dialog must be out before the page is replaced, or the question would not be one lost in a
  // reload.
  ASSERT_TRUE(page.wait_for([](const Json& m) { return m["type"] == "dialog" && m["dialogId"] == "d2"; }));
  // Connecting another page plays the reload.
  connect_page(shell_, std::make_shared<testing::FakePage>());
  EXPECT_EQ(lost.get(), "left open");
  EXPECT_EQ(tab_ids(), (std::vector<std::string>{"t2", "t3"}));
  const auto copies = stored_copies(unsaved_dir_);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].text, "kept\n");
}

TEST_F(Closing, TheUsersLastTabQuitsAndAnAgentsLeavesAFreshUntitledTab) {
  const std::string path = files_.file("a.md");
  write_file(path, "old\n");
  add(file_tab("t1", path));
  {
    ScriptedPage page(*shell_);
    page.answer("t1", "old\n");
    EXPECT_EQ(describe(try_close_tab(*shell_, "t1", CloseBy::Agent, answering("cancel"))), "closed");
  }
  // `add` raised the counter to 1 for "t1", so the fresh tab is t2.
  EXPECT_EQ(tab_ids(), std::vector<std::string>{"t2"});
  EXPECT_EQ(lock(shell_->state)->tabs.active, "t2");
  EXPECT_FALSE(shell_->exiting.load());

  // The user's close of the last tab ends the process with status 0, once the quit work has
  // written the settings.
  const int status = tv::testing::run_in_child([&] {
    ScriptedPage page(*shell_);
    page.answer("t2", "");
    // A refusal gives status 10, which cannot be mistaken for the expected 0. Otherwise the child
    // sleeps until the quit ends it, in a loop because `pause` returns after a handled signal.
    if (!try_close_tab(*shell_, "t2", CloseBy::User, answering("cancel"))) return 10;
    for (;;) ::pause();
  });
  EXPECT_EQ(status, 0);
  const auto settings = read_file(data_.file("settings.json"));
  ASSERT_TRUE(settings.has_value());
  // A missing "tabs" entry counts as an empty list.
  EXPECT_EQ(Json::parse(*settings).value("tabs", Json::array()), Json::array());
}

TEST_F(Closing, ASecondCloseOfATabBeingClosedIsLeftOpenAtOnce) {
  add(untitled_tab("t1", "Untitled"));
  add(untitled_tab("t2", "Untitled 2"));
  ScriptedPage page(*shell_);
  page.answer("t1", "draft\n");
  std::promise<void> asked;
  std::promise<std::string> answer;
  CloseQuestions waiting = answering("cancel");
  // Signals that the question is open and then blocks the first close inside it. Both promises
  // work only once, so a second question would throw.
  waiting.ask = [&](Shell&, const CloseQuestion&) {
    asked.set_value();
    return answer.get_future().get();
  };
  auto first = std::async(std::launch::async, [&] { return describe(try_close_tab(*shell_, "t1", CloseBy::User, waiting)); });
  // From here on the first close is surely under way, so the next two calls overlap with it.
  asked.get_future().wait();
  // "discard" would have closed the tab had this call got as far as a question.
  EXPECT_EQ(describe(try_close_tab(*shell_, "t1", CloseBy::User, answering("discard"))), "left open");
  EXPECT_EQ(describe(try_close_tab(*shell_, "t1", CloseBy::Agent)), "left open");
  // Only the first close read the page's text; the other two were turned away before that.
  EXPECT_EQ(page.requests("read"), 1);
  answer.set_value("discard");
  EXPECT_EQ(first.get(), "closed");
  EXPECT_EQ(tab_ids(), std::vector<std::string>{"t2"});
}

TEST_F(Closing, AnEmptyNewSheetGoesWithItsTabAndIsNotOfferedForReopening) {
  const std::string sheet = files_.file("Untitled.md");
  const std::string empty = files_.file("empty.md");
  write_file(sheet, "");
  write_file(empty, "");
  // Both files are empty; being listed here is the one difference that makes the first a new
  // sheet.
  lock(shell_->state)->new_sheets.push_back(sheet);
  add(file_tab("t1", sheet));
  add(file_tab("t2", empty));
  add(untitled_tab("t3", "Untitled"));
  ScriptedPage page(*shell_);
  page.answer("t1", "");
  page.answer("t2", "");
  // Must exist before the closes so that it records the deletion's message.
  CaptureLogger logger;
  EXPECT_EQ(describe(try_close_tab(*shell_, "t1", CloseBy::User)), "closed");
  EXPECT_EQ(describe(try_close_tab(*shell_, "t2", CloseBy::User)), "closed");
  EXPECT_FALSE(std::filesystem::exists(sheet));
  EXPECT_TRUE(std::filesystem::exists(empty));
  // Only the file that still exists can be reopened, so the deleted sheet's path must not be here.
  EXPECT_EQ(lock(shell_->state)->recently_closed, std::vector<std::string>{empty});
  EXPECT_EQ(lock(shell_->state)->new_sheets, std::vector<std::string>{});
  EXPECT_TRUE(std::ranges::any_of(logger.records(), [&](const auto& r) {
    return r.level == log::Level::Info && r.message == fmt::format("Deleted the empty new sheet {}", sheet);
  }));
}

TEST_F(Closing, ATablesSizesAreRememberedAndTheOldestOfTooManyGoes) {
  const std::string path = files_.file("data.csv");
  write_file(path, "a,b\n1,2\n");
  Json closed = Json::object();
  // Fills the memory with 100 entries stamped 1 to 100. The close adds a 101st, so the one with
  // the lowest stamp, "/old/1.csv", has to go and the count is 100 again.
  for (int stamp = 1; stamp <= 100; ++stamp) closed[fmt::format("/old/{}.csv", stamp)] = Json{{"tables", Json{{"0", 1}}}, {"closed", stamp}};
  lock(shell_->state)->settings.closed_tables = closed;
  Tab table = file_tab("t1", path);
  table.mode = "table";
  table.view_state = Json{{"tables", Json{{"0", Json{{"widths", {80, 120}}}}}}};
  add(std::move(table));
  add(untitled_tab("t2", "Untitled"));
  ScriptedPage page(*shell_);
  page.answer("t1", "a,b\n1,2\n");
  EXPECT_EQ(describe(try_close_tab(*shell_, "t1", CloseBy::User)), "closed");
  const Json remembered = *lock(shell_->state)->settings.closed_tables;
  EXPECT_EQ(remembered.size(), 100u);
  EXPECT_FALSE(remembered.contains("/old/1.csv"));
  EXPECT_TRUE(remembered.contains("/old/2.csv"));
  ASSERT_TRUE(remembered.contains(path));
  EXPECT_EQ(remembered[path]["tables"], (Json{{"0", Json{{"widths", {80, 120}}}}}));
  // The new entry must rank above the old ones, or it would be among the first to be dropped
  // later.
  EXPECT_GT(closed_stamp(remembered[path]), 100u);
}

TEST_F(Closing, ClosingTheActiveTabShowsTheFocusedPanesTab) {
  for (const char* id : {"t1", "t2", "t3"}) add(untitled_tab(id, id));
  activate_tab(*shell_, "t2");
  ScriptedPage page(*shell_);
  // Empty texts leave nothing to save, so the closes ask no question although the default
  // questions are in use.
  for (const char* id : {"t1", "t2", "t3"}) page.answer(id, "");
  (void)page.take_messages();
  EXPECT_EQ(describe(try_close_tab(*shell_, "t2", CloseBy::User)), "closed");
  EXPECT_EQ(lock(shell_->state)->tabs.active, "t3");
  // Earlier messages were taken out before the close, so this `show` comes from the close itself.
  EXPECT_TRUE(page.wait_for([](const Json& m) { return m == Json{{"type", "show"}, {"docId", "t3"}}; }));
  EXPECT_EQ(describe(try_close_tab(*shell_, "t1", CloseBy::User)), "closed");
  // t1 was not the active tab, so closing it must not change what is shown.
  EXPECT_EQ(lock(shell_->state)->tabs.active, "t3");
  EXPECT_EQ(tab_ids(), std::vector<std::string>{"t3"});
}

TEST(NextOtherTabId, StepsOverTheKeptTab) {
  TabList tabs;
  for (const char* id : {"t1", "t2", "t3"}) tabs.tabs.push_back(Tab{.id = id});
  // Carries the position between calls: the first call gives t1, the second passes over t2 and
  // gives t3, and the third finds the end and stops the loop.
  std::size_t cursor = 0;
  std::vector<std::string> ids;
  while (auto id = next_other_tab_id(tabs, cursor, "t2")) ids.push_back(*id);
  EXPECT_EQ(ids, (std::vector<std::string>{"t1", "t3"}));
}

}  // namespace
}  // namespace tv::app
