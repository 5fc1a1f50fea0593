/*
 * Runs new_sheet and new_document against real folders in a temporary directory and a shell
 * without a window. The fixture sets up a folder with one note and a fixed folder that is still
 * missing, and each test arranges what stands in the way of a name or folder. The checks then look
 * at the tab's path, the files on disk and the new_sheets list.
 */
#include "app/shell/new_sheet.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "app/shell/open_documents.h"
#include "app/shell/tabs_panes.h"
#include "app/testing/test_shell.h"
#include "core/i18n/translations.h"
#include "core/testing/capture_logger.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

namespace fs = std::filesystem;
using tv::testing::CaptureLogger;
using tv::testing::names_in;
using tv::testing::read_file;
using tv::testing::TempDir;
using tv::testing::write_file;

// The interface language is global state, so the destructor puts back the earlier value even when
// a failed ASSERT leaves the test early.
class LanguageScope {
 public:
  explicit LanguageScope(bool german) : previous_(ui_language_german()) { set_ui_language_german(german); }
  ~LanguageScope() { set_ui_language_german(previous_); }

 private:
  bool previous_;
};

// A file open in notes/, and a fixed folder that does not exist yet (two levels of it).
class NewSheet : public ::testing::Test {
 protected:
  NewSheet() {
    fs::create_directories(notes_);
    write_file(notes_ + "/a.md", "# a\n");
    ShellState state;
    state.panes = default_layout();
    state.settings.new_sheet = {.location = "currentFolder", .folder = fixed_};
    shell_ = app::testing::bare_shell(std::move(state), dir_.file("unsaved"));
  }

  void open_note() { ASSERT_TRUE(open_path_in_tab(*shell_, notes_ + "/a.md", true, std::nullopt, std::nullopt)); }

  // An untitled tab and an unknown id both give no path; the EXPECT_NE makes the unknown id fail
  // the test.
  std::optional<std::string> path_of(const std::string& id) {
    auto state = lock(shell_->state);
    const Tab* tab = find_tab(state->tabs.tabs, id);
    EXPECT_NE(tab, nullptr);
    return tab ? tab->path : std::nullopt;
  }

  std::vector<std::string> new_sheets() { return lock(shell_->state)->new_sheets; }

  // Must stay the first member: notes_ and fixed_ are built from it in declaration order.
  TempDir dir_;
  const std::string notes_ = dir_.file("notes");
  const std::string fixed_ = dir_.file("docs/Tessaravine");
  std::shared_ptr<Shell> shell_;
};

TEST_F(NewSheet, TakesTheFirstFreeUntitledNameInTheActiveFilesFolder) {
  open_note();
  write_file(notes_ + "/Untitled.md", "mine");
  // A folder takes a name just as a file does, since the search only asks whether lstat finds
  // something.
  fs::create_directory(notes_ + "/Untitled 2.md");
  fs::create_symlink("nowhere.md", notes_ + "/Untitled 3.md");  // a link to nothing is taken too
  const std::string id = new_sheet(*shell_, true);
  EXPECT_EQ(path_of(id), notes_ + "/Untitled 4.md");
  EXPECT_EQ(read_file(notes_ + "/Untitled 4.md"), "");
  EXPECT_EQ(read_file(notes_ + "/Untitled.md"), "mine");
  EXPECT_FALSE(fs::exists(notes_ + "/nowhere.md"));
  EXPECT_EQ(new_sheets(), std::vector<std::string>{notes_ + "/Untitled 4.md"});
  EXPECT_EQ(lock(shell_->state)->tabs.active, id);

  // Its own tab holds the next name while the file is gone.
  fs::remove(notes_ + "/Untitled 4.md");
  // lstat no longer finds number 4, but open_in_a_tab does, so the search moves on to 5.
  EXPECT_EQ(path_of(new_sheet(*shell_, true)), notes_ + "/Untitled 5.md");
}

TEST_F(NewSheet, IsNamedInTheUserInterfaceLanguage) {
  LanguageScope german(true);
  open_note();
  EXPECT_EQ(path_of(new_sheet(*shell_, true)), notes_ + "/Unbenannt.md");
  EXPECT_EQ(path_of(new_sheet(*shell_, true)), notes_ + "/Unbenannt 2.md");
}

TEST_F(NewSheet, GoesToTheFixedFolderWhenNoFileIsActive) {
  (void)open_untitled_tab(*shell_, true);
  // The active untitled tab has no folder to offer, and make_sheet creates both missing levels of
  // the fixed one.
  EXPECT_EQ(path_of(new_sheet(*shell_, true)), fixed_ + "/Untitled.md");
  EXPECT_EQ(names_in(notes_), std::vector<std::string>{"a.md"});
}

TEST_F(NewSheet, AFileMadeMeanwhileIsLeftToItsOwner) {
  open_note();
  const std::string id = new_sheet(*shell_, true, [](const std::string& path) {
    // Runs after the name was found free and before the exclusive create, which then fails with
    // EEXIST; the loop goes on with n = 2.
    if (path.ends_with("/Untitled.md")) write_file(path, "theirs");
  });
  EXPECT_EQ(path_of(id), notes_ + "/Untitled 2.md");
  EXPECT_EQ(read_file(notes_ + "/Untitled.md"), "theirs");
  EXPECT_EQ(new_sheets(), std::vector<std::string>{notes_ + "/Untitled 2.md"});
}

TEST_F(NewSheet, AFolderThatCannotBeMadeGivesAnUntitledTab) {
  fs::create_directories(dir_.file("docs"));
  // A regular file where the fixed folder should be makes create_folder_chain fail before a name
  // is tried. No note is open, so the fixed folder is the one chosen.
  write_file(fixed_, "a file in the way");
  CaptureLogger logger;
  const std::string id = new_sheet(*shell_, true);
  EXPECT_EQ(path_of(id), std::nullopt);
  EXPECT_EQ(lock(shell_->state)->tabs.active, id);
  EXPECT_TRUE(new_sheets().empty());
  EXPECT_EQ(read_file(fixed_), "a file in the way");
  bool logged = false;
  for (const auto& record : logger.records()) {
    logged = logged || (record.level == log::Level::Warn && record.target == "tessaravine_lib::shell" &&
                        record.message.starts_with("Cannot create a new sheet in " + fixed_ + ": ") &&
                        record.message.ends_with(". The tab stays untitled."));
  }
  EXPECT_TRUE(logged);
}

TEST_F(NewSheet, AskOpensAnUntitledTabAndMakesNoFile) {
  lock(shell_->state)->settings.new_sheet.location = "ask";
  open_note();
  const std::string id = new_document(*shell_);
  EXPECT_EQ(path_of(id), std::nullopt);
  EXPECT_EQ(names_in(notes_), std::vector<std::string>{"a.md"});
  EXPECT_FALSE(fs::exists(fixed_));

  // Every location other than "currentFolder" and "ask" leads to the fixed folder.
  lock(shell_->state)->settings.new_sheet.location = "fixedFolder";
  EXPECT_EQ(path_of(new_document(*shell_)), fixed_ + "/Untitled.md");
}

}  // namespace
}  // namespace tv::app
