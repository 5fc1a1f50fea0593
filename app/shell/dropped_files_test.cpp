#include "app/shell/dropped_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/open_documents.h"
#include "app/testing/scripted_page.h"
#include "core/base/sync.h"
#include "core/documents/pane_layout.h"
#include "core/testing/capture_logger.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using tv::testing::TempDir;
using tv::testing::write_file;

// Two files in a temporary folder, a shell over it and a page that records what it gets.
class FileDrops : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(first_, "# First\n");
    write_file(second_, "# Second\n");
  }

  // The id of the tab of the file, or "" when it has none.
  std::string tab_of(const std::string& path) {
    const Tab* tab = find_tab_by_path(lock(shell_->state)->tabs.tabs, path);
    return tab ? tab->id : "";
  }
  std::string active() { return lock(shell_->state)->tabs.active.value_or(""); }
  bool pending() { return lock(shell_->pending_drop)->has_value(); }
  // A timer that only notes the drops: the test places them when it chooses.
  DropTimer noting_timer() {
    return [this](const std::shared_ptr<Shell>&, std::string id) { timed_.push_back(std::move(id)); };
  }

  TempDir dir_;
  std::string first_ = dir_.file("first.md");
  std::string second_ = dir_.file("second.md");
  std::shared_ptr<Shell> shell_ = testing::shell_in_folder(dir_.path());
  testing::ScriptedPage page_{*shell_};
  std::vector<std::string> timed_;
};

TEST_F(FileDrops, ThePageHearsOfEachDropByItsIdAndOnlyTheNewestOfTwoUnplacedDropsOpens) {
  start_file_drop(shell_, {first_}, 10.5, 20, noting_timer());
  start_file_drop(shell_, {second_}, 30, 40, noting_timer());
  EXPECT_EQ(timed_, (std::vector<std::string>{"d1", "d2"}));
  ASSERT_TRUE(page_.wait_for([](const Json& m) { return m["type"] == "fileDrag" && m["dropId"] == "d2"; }));
  std::vector<std::string> drags;
  for (const Json& message : page_.take_messages()) {
    if (message["type"] == "fileDrag") drags.push_back(message.dump());
  }
  EXPECT_EQ(drags, (std::vector<std::string>{R"({"type":"fileDrag","phase":"drop","x":10.5,"y":20.0,"dropId":"d1"})",
                                             R"({"type":"fileDrag","phase":"drop","x":30.0,"y":40.0,"dropId":"d2"})"}));

  // The first drop's timer finds the newer drop in its place.
  EXPECT_FALSE(place_file_drop_later(*shell_, "d1"));
  EXPECT_EQ(tab_of(first_), "");
  EXPECT_TRUE(place_file_drop_later(*shell_, "d2"));
  EXPECT_NE(tab_of(second_), "");
  EXPECT_EQ(active(), tab_of(second_));
  EXPECT_FALSE(pending());
  // Placed once: its timer, or the page's late answer, finds nothing more.
  EXPECT_FALSE(place_file_drop_later(*shell_, "d2"));
  EXPECT_EQ(lock(shell_->state)->tabs.tabs.size(), 1U);
}

TEST_F(FileDrops, ADropThePageLeavesOpensInTheFocusedPaneWithItsFirstFileShown) {
  start_file_drop(shell_, {first_, second_}, 5, 5);
  for (int tries = 0; tries < 1000 && pending(); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(pending()) << "the drop's own timer did not place it";
  // The placement finishes with the tabs shown: wait for the first file's.
  ASSERT_TRUE(page_.wait_for([&](const Json& m) { return m["type"] == "show" && m["docId"] == tab_of(first_); }));
  const std::vector<std::string> opened{tab_of(first_), tab_of(second_)};
  EXPECT_EQ(active(), opened[0]);
  auto state = lock(shell_->state);
  const Pane* focused = find_pane(state->panes.root, state->panes.focused);
  ASSERT_TRUE(focused);
  EXPECT_EQ(focused->tab_ids, opened);
}

TEST_F(FileDrops, ADropThePagePlacesOpensOnceInThePaneItNamed) {
  // Two panes, each with a file: the focused one, and one beside it on the right.
  const std::string stay = dir_.file("stay.md");
  const std::string held = dir_.file("held.md");
  write_file(stay, "# Stay\n");
  write_file(held, "# Held\n");
  const auto stay_tab = open_paths(*shell_, std::vector<std::string>{stay}, true, {});
  const auto held_tab = open_paths(*shell_, std::vector<std::string>{held}, true, {});
  ASSERT_EQ(held_tab.size(), 1U);
  std::string left;
  std::string right;
  {
    auto state = lock(shell_->state);
    left = state->panes.focused;
    ASSERT_TRUE(move_tab(state->panes, held_tab[0], left, PaneSide::Right, std::nullopt, false));
    right = pane_of_tab(state->panes, held_tab[0])->id;
    ASSERT_NE(right, left);
    ASSERT_EQ(state->panes.focused, left);
  }
  start_file_drop(shell_, {first_, second_}, 5, 5, noting_timer());
  // The page answers first, naming the right pane.
  EXPECT_TRUE(place_file_drop(*shell_, "d1", right));
  // The drop's timer comes after it and finds nothing to place.
  EXPECT_FALSE(place_file_drop_later(*shell_, "d1"));
  const std::vector<std::string> opened{tab_of(first_), tab_of(second_)};
  EXPECT_EQ(active(), opened[0]);
  auto state = lock(shell_->state);
  EXPECT_EQ(state->tabs.tabs.size(), 4U);
  EXPECT_EQ(find_pane(state->panes.root, right)->tab_ids,
            (std::vector<std::string>{held_tab[0], opened[0], opened[1]}));
  EXPECT_EQ(find_pane(state->panes.root, left)->tab_ids, stay_tab);
}

TEST_F(FileDrops, ADropWhoseTimerCannotStartStaysForThePage) {
  tv::testing::CaptureLogger logger;
  tv::testing::fail_next_thread_starts(1, EAGAIN);
  start_file_drop(shell_, {first_}, 5, 5);
  EXPECT_TRUE(pending());
  bool logged = false;
  for (const auto& record : logger.records()) {
    logged = logged || record.message.starts_with("Cannot start the thread tessaravine-file-drop: ");
  }
  EXPECT_TRUE(logged);
  EXPECT_TRUE(place_file_drop(*shell_, "d1"));
  EXPECT_NE(tab_of(first_), "");
}

}  // namespace
}  // namespace tv::app
