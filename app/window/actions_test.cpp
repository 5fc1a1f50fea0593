#include "app/window/actions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/editor/editor_link.h"
#include "app/shell/dialogs.h"
#include "app/shell/error_message.h"
#include "app/shell/open_documents.h"
#include "app/testing/fake_page.h"
#include "app/testing/scripted_page.h"
#include "app/testing/test_shell.h"
#include "core/i18n/translations.h"
#include "core/testing/capture_logger.h"
#include "core/testing/child_process.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using tv::testing::TempDir;
using tv::testing::write_file;

TEST(RunMenuAction, TheZoomItemsStepTheZoomAndSendNothingAtItsLimit) {
  struct Case {
    std::string action;
    double before;
    double after;
  };
  const Case cases[] = {
      {"zoomIn", 1.0, 1.1}, {"zoomOut", 1.0, 0.9}, {"zoomReset", 1.6, 1.0}, {"zoomIn", 2.0, 2.0}, {"zoomOut", 0.5, 0.5},
  };
  for (const Case& c : cases) {
    const auto shell = testing::bare_shell();
    lock(shell->state)->settings.zoom = c.before;
    run_menu_action(*shell, c.action);
    EXPECT_DOUBLE_EQ(lock(shell->state)->settings.zoom, c.after) << c.action << " at " << c.before;
    const auto messages = testing::queued_messages(*shell);
    if (c.before == c.after) {
      EXPECT_TRUE(messages.empty()) << c.action << " at " << c.before;
    } else {
      ASSERT_EQ(messages.size(), 2U) << c.action << " at " << c.before;
      EXPECT_EQ(messages[0]["type"], "settings");
      EXPECT_EQ(messages[1]["type"], "settingsChanged");
    }
  }
}

// Three files open in a temporary folder, the first shown, and a page that records what it gets
// and answers the host's reads with the files' texts.
class TabActions : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> paths;
    std::vector<std::string> texts;
    for (const char* name : {"a.md", "b.md", "c.md"}) {
      paths.push_back(dir_.file(name));
      texts.push_back(std::string("# ") + name + "\n");
      write_file(paths.back(), texts.back());
    }
    ids_ = open_paths(*shell_, paths, false, {});
    ASSERT_EQ(ids_.size(), 3U);
    for (std::size_t i = 0; i < ids_.size(); ++i) page_.answer(ids_[i], texts[i]);
  }

  std::string active() { return lock(shell_->state)->tabs.active.value_or("none"); }
  void set_active(std::optional<std::string_view> id) { set_active_tab(lock(shell_->state)->tabs, id); }
  std::vector<std::string> tab_ids() {
    std::vector<std::string> ids;
    for (const Tab& tab : lock(shell_->state)->tabs.tabs) ids.push_back(tab.id);
    return ids;
  }
  // Whether the page was told to show the tab.
  bool shown(const std::string& id) {
    return page_.wait_for([&](const Json& m) { return m["type"] == "show" && m["docId"] == id; });
  }

  TempDir dir_;
  std::shared_ptr<Shell> shell_ = testing::shell_in_folder(dir_.path());
  testing::ScriptedPage page_{*shell_};
  std::vector<std::string> ids_;
};

TEST_F(TabActions, StepTabWrapsAtBothEndsAndStartsAtTheFirstWithoutAnActiveTab) {
  struct Case {
    std::optional<std::size_t> active;  // index into the tabs; none for no active tab
    int step;
    std::size_t shows;
  };
  const Case cases[] = {
      {0, 1, 1}, {1, 1, 2}, {2, 1, 0}, {0, -1, 2}, {2, -1, 1}, {std::nullopt, 1, 1}, {std::nullopt, -1, 2},
  };
  for (const Case& c : cases) {
    set_active(c.active ? std::optional<std::string_view>(ids_[*c.active]) : std::nullopt);
    (void)page_.take_messages();
    step_tab(*shell_, c.step);
    const std::string& expected = ids_[c.shows];
    EXPECT_EQ(active(), expected) << (c.active ? std::to_string(*c.active) : "none") << " " << c.step;
    EXPECT_TRUE(shown(expected)) << (c.active ? std::to_string(*c.active) : "none") << " " << c.step;
  }
  // The menu's items and the forwarded chords take the same road.
  set_active(ids_[2]);
  run_menu_action(*shell_, "nextTab");
  EXPECT_EQ(active(), ids_[0]);
  run_menu_action(*shell_, "previousTab");
  EXPECT_EQ(active(), ids_[2]);
}

TEST_F(TabActions, CloseTabClosesTheActiveTabAfterItsChecksAndNewTabAddsAnUntitledOne) {
  set_active(ids_[1]);
  run_menu_action(*shell_, "closeTab");
  EXPECT_EQ(tab_ids(), (std::vector<std::string>{ids_[0], ids_[2]}));
  // The close read the tab's text from the page before it let the tab go.
  EXPECT_GE(page_.requests("read"), 1);

  // The settings' new-sheet location is "ask": the new tab is untitled until its first save.
  run_menu_action(*shell_, "newTab");
  const auto ids = tab_ids();
  ASSERT_EQ(ids.size(), 3U);
  EXPECT_EQ(active(), ids.back());
  EXPECT_FALSE(find_tab(lock(shell_->state)->tabs.tabs, ids.back())->path);
  EXPECT_TRUE(shown(ids.back()));

  set_active(std::nullopt);
  run_menu_action(*shell_, "closeTab");
  EXPECT_EQ(tab_ids(), ids);
}

TEST_F(TabActions, ReopenClosedTabOpensTheFileClosedLastAgain) {
  set_active(ids_[1]);
  const std::string closed_path = *find_tab(lock(shell_->state)->tabs.tabs, ids_[1])->path;
  run_menu_action(*shell_, "closeTab");
  ASSERT_EQ(tab_ids(), (std::vector<std::string>{ids_[0], ids_[2]}));
  run_menu_action(*shell_, "reopenClosedTab");
  std::string reopened;
  {
    auto state = lock(shell_->state);
    const Tab* tab = find_tab_by_path(state->tabs.tabs, closed_path);
    ASSERT_TRUE(tab);
    reopened = tab->id;
  }
  EXPECT_EQ(active(), reopened);
}

TEST_F(TabActions, IdsWithoutAHostActionChangeNothingAndEditorIdsGoToThePage) {
  int pickers = 0;
  testing::answer_native_dialogs({.message = {}, .files = [&](testing::FilePicker, const tvfw::FileDialogSpec&) {
                                    ++pickers;
                                    return std::vector<std::string>{};
                                  }});
  const double zoom = lock(shell_->state)->settings.zoom;
  // Runs the id, then an editor action: the page has every message of the run once it has the
  // command, sent last. The messages after the opening's.
  const auto run_then_bold = [&](std::string_view id) {
    run_menu_action(*shell_, id);
    run_menu_action(*shell_, "bold");
    EXPECT_TRUE(page_.wait_for([](const Json& m) { return m["type"] == "command"; })) << id;
    return page_.take_messages();
  };
  (void)run_then_bold("bold");
  // Ids of menu events that are no keymap action, and ids in another case or with a space.
  for (const std::string_view id : {"quit", "Save", "NEWTAB", "nextTab ", "", "action:save", "nothing"}) {
    const auto messages = run_then_bold(id);
    ASSERT_EQ(messages.size(), 1U) << id << ": " << Json(messages).dump();
    EXPECT_EQ(messages.front().dump(), R"({"type":"command","action":"bold"})") << id;
    EXPECT_EQ(tab_ids(), ids_) << id;
    EXPECT_EQ(active(), ids_[0]) << id;
    EXPECT_DOUBLE_EQ(lock(shell_->state)->settings.zoom, zoom) << id;
  }
  testing::answer_native_dialogs({});
  EXPECT_EQ(pickers, 0);
}

// The disk is full (a small tmpfs): the menu's save tells the user in German when the interface
// speaks German, with the file's path and the system's reason (in English, as every system error
// text is), and the file keeps its text.
TEST(RunMenuAction, AFailedSaveTellsCannotSaveInTheInterfaceLanguage) {
  TempDir dir;
  const int status = tv::testing::run_in_child([&] {
    if (!tv::testing::mount_small_tmpfs(dir.path(), "64k")) return tv::testing::child_cannot;
    const std::string path = dir.file("a.md");
    write_file(path, "old\n");
    {
      std::FILE* filler = std::fopen(dir.file("filler").c_str(), "wb");
      if (!filler) return 9;
      const std::string block(4096, 'x');
      while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
      }
      std::fclose(filler);
    }
    set_ui_language_german(true);
    std::vector<std::string> told;
    testing::capture_error_messages([&](std::string title, std::string text) { told.push_back(title + ": " + text); });
    const auto shell = testing::shell_in_folder(dir.path());
    const auto ids = open_paths(*shell, std::vector<std::string>{path}, true, {});
    if (ids.size() != 1) return 10;
    testing::ScriptedPage page(*shell);
    page.answer(ids[0], "new\n");
    run_menu_action(*shell, "save");
    if (told.size() != 1) return 11;
    if (told[0] != "Speichern nicht möglich: " + path + "\nNo space left on device") {
      std::fprintf(stderr, "told: %s\n", told[0].c_str());
      return 12;
    }
    if (tv::testing::read_file(path) != "old\n") return 13;
    return 0;
  });
  if (status == tv::testing::child_cannot) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(status, 0) << "step that failed in the child";
}

TEST(RunMenuAction, SettingsWaitsForAReadyPage) {
  const auto shell = testing::bare_shell();
  run_menu_action(*shell, "settings");
  // Not even queued for the page that comes later.
  EXPECT_TRUE(testing::queued_messages(*shell).empty());
  const auto page = std::make_shared<testing::FakePage>();
  testing::load_page(shell->editor, page);
  while (page->try_next()) {
  }
  run_menu_action(*shell, "settings");
  const auto message = page->next();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->dump(), R"({"type":"command","action":"settings"})");
  EXPECT_FALSE(page->try_next());
}

}  // namespace
}  // namespace tv::app
