#include "app/shell/dialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "app/editor/page_handshake.h"
#include "app/shell/error_message.h"
#include "app/testing/fake_page.h"
#include "app/testing/test_shell.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using namespace std::chrono_literals;
using testing::FakePage;
using testing::FilePicker;
using tv::testing::read_file;
using tv::testing::TempDir;
using tv::testing::write_file;

// What the native stand-ins were asked, and the answers they give in turn.
struct NativeRecord {
  std::vector<tvfw::MessageDialogSpec> messages;
  std::vector<std::pair<FilePicker, tvfw::FileDialogSpec>> pickers;
  // None, the starting value, acts as a dialog closed without a button.
  std::optional<std::size_t> button;
  std::vector<std::string> files;
};

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::answer_native_dialogs({.message =
                                        [this](const tvfw::MessageDialogSpec& spec) {
                                          native_.messages.push_back(spec);
                                          return native_.button;
                                        },
                                    .files =
                                        [this](FilePicker picker, const tvfw::FileDialogSpec& spec) {
                                          native_.pickers.emplace_back(picker, spec);
                                          return native_.files;
                                        }});
  }
  void TearDown() override { testing::answer_native_dialogs({}); }

  void load() { testing::load_page(shell_->editor, page_); }

  // The next dialog the page got; none when another message or nothing came.
  std::optional<Json> next_dialog(const std::shared_ptr<FakePage>& page, std::chrono::seconds wait = 30s) {
    auto message = page->next(wait);
    if (!message || (*message)["type"] != "dialog") return std::nullopt;
    return message;
  }

  // `std::launch::async` is needed: a deferred call would start only at `get()`, on the very
  // thread that has to answer the dialog. The future's destructor waits for its thread, so an
  // unanswered question hangs the test instead of failing it.
  std::future<std::string> ask(std::string name) {
    return std::async(std::launch::async, [this, name] {
      return ask_in_page(*shell_, Json{{"kind", "unsavedClose"}, {"name", name}});
    });
  }

  NativeRecord native_;
  std::shared_ptr<Shell> shell_ = testing::bare_shell();
  std::shared_ptr<FakePage> page_ = std::make_shared<FakePage>();
};

bool ready_within(std::future<std::string>& answer, std::chrono::seconds wait = 30s) {
  return answer.wait_for(wait) == std::future_status::ready;
}

TEST_F(Dialogs, InPageDialogsShowOneAtATimeAndAnAnswerForAnotherIdIsIgnored) {
  load();
  auto first = ask("a.md");
  const auto d1 = next_dialog(page_);
  ASSERT_TRUE(d1);
  EXPECT_EQ(*d1, (Json{{"kind", "unsavedClose"}, {"name", "a.md"}, {"type", "dialog"}, {"dialogId", "d1"}}));
  auto second = ask("b.md");
  // The second is made (its id taken) before the page hears of it.
  while (lock(shell_->dialogs)->queue.empty()) std::this_thread::yield();
  EXPECT_FALSE(page_->try_next()) << "d2 waits while d1 shows";

  // "d2" exists but is still waiting, and "d7" was never given out; neither may end d1 or bring d2
  // to the page.
  deliver_dialog_result(*shell_, "d2", "discard");
  deliver_dialog_result(*shell_, "d7", "discard");
  EXPECT_FALSE(page_->try_next());
  deliver_dialog_result(*shell_, "d1", "save");
  EXPECT_EQ(first.get(), "save");
  const auto d2 = next_dialog(page_);
  ASSERT_TRUE(d2);
  EXPECT_EQ((*d2)["dialogId"], "d2");
  EXPECT_EQ((*d2)["name"], "b.md");
  deliver_dialog_result(*shell_, "d1", "save");
  // A wait of zero only polls: the second asker must still be blocked after the repeated answer
  // for d1.
  EXPECT_EQ(second.wait_for(0s), std::future_status::timeout) << "an answered id is not answered again";
  deliver_dialog_result(*shell_, "d2", "something else");
  EXPECT_EQ(second.get(), "something else") << "the choice as the page sent it";
  deliver_dialog_result(*shell_, "d2", "save");  // nothing shown: ignored
}

TEST_F(Dialogs, ADialogWhoseReplyChannelClosesIsCancel) {
  load();
  auto asked = ask("a.md");
  // The message must have arrived first, since only then is `current` known to be set, so that the
  // reset drops a real sender.
  ASSERT_TRUE(next_dialog(page_));
  // Destroying the shown dialog destroys its reply sender, which ends the wait in
  // `try_ask_in_page` with no value.
  lock(shell_->dialogs)->current.reset();
  EXPECT_EQ(asked.get(), "cancel");
}

TEST_F(Dialogs, ANewPagesConnectAnswersEveryPendingDialogCancelAndTheNextShowsAtOnce) {
  testing::load_page(shell_->editor, page_);
  auto first = ask("a.md");
  // Waiting for the first dialog here fixes the order: the second question surely finds the place
  // taken and is queued.
  ASSERT_TRUE(next_dialog(page_));
  auto second = ask("b.md");
  while (lock(shell_->dialogs)->queue.empty()) std::this_thread::yield();

  const auto reloaded = std::make_shared<FakePage>();
  connect_page(shell_, reloaded);
  // Answered by the connect itself, before the new page said ready and got its start state.
  const bool answered = ready_within(first) && ready_within(second);
  if (!answered) {  // releases the askers, so that a failure ends the test
    // The assertion below leaves the test on failure, and the futures' destructors would then wait
    // forever for threads that nobody answers.
    auto dialogs = lock(shell_->dialogs);
    dialogs->current.reset();
    dialogs->queue.clear();
  }
  ASSERT_TRUE(answered) << "the old page's dialogs still wait";
  EXPECT_EQ(first.get(), "cancel");
  EXPECT_EQ(second.get(), "cancel");
  EXPECT_FALSE(try_ask_in_page(*shell_, Json{{"kind", "message"}, {"text", "x"}}))
      << "between the connect and its ready the page cannot be asked";

  (void)ready(shell_->editor);
  // d1 and d2 are used up and the refused question took no number, so this one is d3: the count
  // goes on across pages.
  auto third = ask("c.md");
  const auto d3 = next_dialog(reloaded);
  ASSERT_TRUE(d3);
  EXPECT_EQ((*d3)["dialogId"], "d3");
  deliver_dialog_result(*shell_, "d3", "discard");
  EXPECT_EQ(third.get(), "discard");
  EXPECT_FALSE(page_->try_next()) << "the old page got nothing more";
}

TEST_F(Dialogs, AMessageIsAnInPageDialogWhileThePageIsReadyElseANativeErrorOverTheWindow) {
  show_error_message(*shell_, "Cannot open", "big.md is too large.");
  ASSERT_EQ(native_.messages.size(), 1U);
  EXPECT_EQ(native_.messages[0].title, "Cannot open");
  EXPECT_EQ(native_.messages[0].text, "big.md is too large.");
  EXPECT_EQ(native_.messages[0].level, tvfw::MessageLevel::Error);
  EXPECT_TRUE(native_.messages[0].buttons.empty()) << "the one OK button";

  load();
  auto shown = std::async(std::launch::async, [&] { show_error_message(*shell_, "Cannot open", "big.md"); });
  const auto dialog = next_dialog(page_);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(*dialog, (Json{{"kind", "message"},
                           {"level", "error"},
                           {"title", "Cannot open"},
                           {"text", "big.md"},
                           {"type", "dialog"},
                           {"dialogId", "d1"}}));
  EXPECT_EQ(shown.wait_for(0s), std::future_status::timeout) << "it waits until dismissed";
  deliver_dialog_result(*shell_, "d1", "ok");
  shown.get();
  // Still the one message from before the page was loaded: the in-page dialog was not shown
  // natively as well.
  EXPECT_EQ(native_.messages.size(), 1U);
}

TEST_F(Dialogs, ANativeQuestionShowsCancelDontSaveAndTheGivenLabelLastAndMapsEachAnswer) {
  struct Case {
    std::string label;
    std::optional<std::size_t> button;
    std::string choice;
  };
  // Button 0 and none must both end as "cancel", and the label must not change the result: button
  // 2 is "save" for "Save all" too.
  const Case cases[] = {
      {"Save", 2, "save"},     {"Save", 1, "discard"},
      {"Save", 0, "cancel"},   {"Save", std::nullopt, "cancel"},  // Escape or the window closed
      {"Save all", 2, "save"}, {"Save all", 1, "discard"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that the count of one and entry 0 below speak of this call alone.
    native_.messages.clear();
    native_.button = c.button;
    EXPECT_EQ(ask_question(*shell_, "Save changes?", "Do you want to save a.md?", c.label), c.choice)
        << c.label << " " << c.button.value_or(99);
    ASSERT_EQ(native_.messages.size(), 1U);
    EXPECT_EQ(native_.messages[0].title, "Save changes?");
    EXPECT_EQ(native_.messages[0].text, "Do you want to save a.md?");
    EXPECT_EQ(native_.messages[0].buttons, (std::vector<std::string>{"Cancel", "Don't save", c.label}));
  }
}

TEST_F(Dialogs, ASaveFailureAsksInThePageOrNativelyWithThePathTheErrorAndTheQuestionOnSeparateLines) {
  const ControlError error = control_error(ErrorCode::None, "No space left on device");
  native_.button = 2;
  EXPECT_EQ(ask_after_save_failure(*shell_, "/d/a.md", error), "save");
  ASSERT_EQ(native_.messages.size(), 1U);
  EXPECT_EQ(native_.messages[0].title, "Cannot save");
  EXPECT_EQ(native_.messages[0].text, "/d/a.md\nNo space left on device\n\nSave it somewhere else?");
  EXPECT_EQ(native_.messages[0].buttons.back(), "Save");

  load();
  auto asked = std::async(std::launch::async, [&] { return ask_after_save_failure(*shell_, "/d/a.md", error); });
  const auto dialog = next_dialog(page_);
  ASSERT_TRUE(dialog);
  EXPECT_EQ((*dialog)["kind"], "saveFailed");
  EXPECT_EQ((*dialog)["path"], "/d/a.md");
  EXPECT_EQ((*dialog)["error"], "No space left on device");
  // With the page ready the answer comes from it; `native_.button` is still 2 and would have given
  // "save".
  deliver_dialog_result(*shell_, "d1", "discard");
  EXPECT_EQ(asked.get(), "discard");
}

TEST_F(Dialogs, TheOpenDialogStartsInTheActiveTabsFolderWithTheSixFiltersAndKeepsOnlyPaths) {
  {
    // Released before the call below, which takes the state lock itself.
    auto state = lock(shell_->state);
    Tab tab;
    tab.id = "t1";
    tab.path = "/d/notes/a.md";
    state->tabs.tabs.push_back(tab);
    set_active_tab(state->tabs, "t1");
  }
  native_.files = {"/d/b.md", "relative.md", "/d/c.csv"};
  EXPECT_EQ(pick_files_to_open(*shell_, false), (std::vector<std::string>{"/d/b.md", "/d/c.csv"}));
  ASSERT_EQ(native_.pickers.size(), 1U);
  // These names refer into `native_.pickers`. The second call further down appends to that vector
  // and may move its elements, so they hold only until then.
  const auto& [picker, spec] = native_.pickers[0];
  EXPECT_EQ(picker, FilePicker::Open);
  EXPECT_EQ(spec.directory, "/d/notes");
  EXPECT_FALSE(spec.multiple);
  std::vector<std::string> names;
  for (const auto& filter : spec.filters) names.push_back(filter.name);
  EXPECT_EQ(names, (std::vector<std::string>{"All supported files", "Markdown", "Text and logs", "Data and config",
                                             "CSV and TSV", "All files"}));
  EXPECT_EQ(spec.filters[0].extensions.size(), 18U);
  EXPECT_EQ(spec.filters[1].extensions, (std::vector<std::string>{"md", "markdown", "mdown", "mkd", "mkdn", "mdx"}));
  // Entry 4 is the fourth group: its value 3, plus one for the leading filter of all kinds.
  EXPECT_EQ(spec.filters[4].extensions, (std::vector<std::string>{"csv", "tsv"}));
  EXPECT_EQ(spec.filters[5].extensions, (std::vector<std::string>{"*"}));

  lock(shell_->state)->tabs.tabs.clear();
  (void)pick_files_to_open(*shell_, true);
  EXPECT_FALSE(native_.pickers[1].second.directory) << "no active tab, no folder";
  EXPECT_TRUE(native_.pickers[1].second.multiple);
}

// `native_.files` stays empty in this test, so the picker is cancelled each time: the proposal can
// be read from the record while nothing is saved.
TEST_F(Dialogs, TheSaveDialogProposesANameAndFolderForEachKindOfTab) {
  TempDir dir;
  struct Case {
    std::string what;
    Tab tab;
    std::string name;
    std::optional<std::string> folder;
  };
  Tab untitled;
  untitled.title = "Untitled 2";
  Tab recovered;
  recovered.title = "recovered_notes.md";
  recovered.recovered_from = dir.file("notes.md");
  // This source folder fails the folder test, so the proposal falls back to what `tab_folder`
  // gives, here none.
  Tab recovered_gone = recovered;
  recovered_gone.recovered_from = "/no/such/folder/notes.md";
  // Without the "recovered_" prefix the title is passed over for the name of the source file.
  Tab renamed = recovered;
  renamed.title = "Untitled 3";
  Tab file;
  file.path = dir.file("plan.txt");
  const std::vector<Case> cases = {
      {"untitled", untitled, "Untitled 2.md", std::nullopt},
      {"from kept edits", recovered, "recovered_notes.md", dir.path()},
      {"from kept edits of a folder that is gone", recovered_gone, "recovered_notes.md", std::nullopt},
      {"from kept edits, titled otherwise", renamed, "notes.md", dir.path()},
      {"a file", file, "plan.txt", dir.path()},
  };
  for (const Case& c : cases) {
    Tab tab = c.tab;
    tab.id = "t1";
    lock(shell_->state)->tabs.tabs = {tab};
    native_.pickers.clear();
    EXPECT_FALSE(save_as_with_dialog(*shell_, "t1", "text")) << "cancelled";
    ASSERT_EQ(native_.pickers.size(), 1U) << c.what;
    EXPECT_EQ(native_.pickers[0].first, FilePicker::Save);
    EXPECT_EQ(native_.pickers[0].second.file_name, c.name) << c.what;
    EXPECT_EQ(native_.pickers[0].second.directory, c.folder) << c.what;
    EXPECT_EQ(native_.pickers[0].second.filters.size(), 6U);
  }
  // The tab is looked up before the picker opens, so the record still holds only the last case's
  // call.
  EXPECT_FALSE(save_as_with_dialog(*shell_, "t9", "text")) << "no such tab";
  EXPECT_EQ(native_.pickers.size(), 1U) << "and no dialog";
}

TEST_F(Dialogs, SaveAsWritesTheChosenFileOrTellsCannotSave) {
  TempDir dir;
  Tab untitled;
  untitled.id = "t1";
  untitled.title = "Untitled";
  lock(shell_->state)->tabs.tabs = {untitled};
  std::vector<std::string> told;
  // The capture refers to the local `told`, so it must be taken off before this function ends.
  // That happens ahead of the `ASSERT_EQ` below, which could leave early.
  app::testing::capture_error_messages(
      [&](std::string title, std::string text) { told.push_back(title + ": " + text); });

  native_.files = {dir.file("a.md")};
  EXPECT_EQ(save_as_with_dialog(*shell_, "t1", "# A\n"), dir.file("a.md"));
  EXPECT_EQ(read_file(dir.file("a.md")), "# A\n");
  EXPECT_EQ(find_tab(lock(shell_->state)->tabs.tabs, "t1")->path, dir.file("a.md"));

  write_file(dir.file("file"), "x");
  native_.files = {dir.file("file/b.md")};  // a folder that cannot be made
  EXPECT_FALSE(save_as_with_dialog(*shell_, "t1", "# B\n"));
  app::testing::capture_error_messages({});
  // One message in all also shows that the first, successful save told nothing.
  ASSERT_EQ(told.size(), 1U);
  EXPECT_TRUE(told[0].starts_with("Cannot save: ")) << told[0];
  EXPECT_EQ(read_file(dir.file("file")), "x");
}

TEST_F(Dialogs, TheFolderDialogStartsOnlyInALocalFolderThatExists) {
  TempDir dir;
  // Exists but is no folder, unlike `missing`, which does not exist at all.
  write_file(dir.file("f"), "");
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
      {dir.path(), dir.path()},
      {dir.file("f"), std::nullopt},
      {"relative", std::nullopt},
      {dir.file("missing"), std::nullopt},
      {std::nullopt, std::nullopt}};
  native_.files = {};
  for (const auto& [start, shown] : cases) {
    native_.pickers.clear();
    // The picker still opens for a refused start; only its directory is left unset.
    EXPECT_FALSE(pick_folder(*shell_, start));
    ASSERT_EQ(native_.pickers.size(), 1U);
    EXPECT_EQ(native_.pickers[0].first, FilePicker::Folder);
    EXPECT_EQ(native_.pickers[0].second.title, "Folder for new sheets");
    EXPECT_EQ(native_.pickers[0].second.directory, shown) << start.value_or("none");
  }
  native_.files = {dir.path()};
  EXPECT_EQ(pick_folder(*shell_, std::nullopt), dir.path());
}

}  // namespace
}  // namespace tv::app
