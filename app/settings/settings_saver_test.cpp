#include "app/settings/settings_saver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/framework/testing.h"
#include "core/settings/settings_file.h"
#include "core/testing/capture_logger.h"
#include "core/testing/files.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using testing::CapturedRecord;
using ::testing::ElementsAre;

Tab file_tab(std::string id, std::string path, std::optional<Json> view_state = std::nullopt) {
  Tab tab{.id = std::move(id), .path = std::move(path), .mode = "markdown"};
  tab.view_state = std::move(view_state);
  return tab;
}

TEST(SettingsSnapshot, TakesTheWorkspaceFromTheLiveState) {
  ShellState state;
  state.settings = default_settings();
  state.settings.windows = std::vector<Json>{Json{{"layout", "stale"}}};
  state.settings.view_states = Json{{"/n/closed.md", {{"line", 1}}}};
  state.settings.other_keys = Json{{"foo", 1}};
  state.keymap = keymap_from_settings(std::nullopt, this_chord_platform);
  Tab untitled{.id = "t3", .title = "Untitled", .unsaved_key = "k1", .mode = "markdown"};
  untitled.view_state = Json{{"line", 7}};
  state.tabs.tabs = {file_tab("t1", "/n/a.md", Json{{"line", 2}}), file_tab("t2", "/n/a.md", Json{{"line", 9}}),
                     untitled, Tab{.id = "t4", .title = "Untitled 2", .mode = "markdown"}};
  state.tabs.active = "t3";
  state.panes = default_layout();
  for (const char* id : {"t1", "t2", "t3", "t4"}) add_tab_to_focused_pane(state.panes, id);

  AppSettings one_pane = settings_snapshot(state);
  // A tab without a key (an untitled tab that never held text) is left out.
  EXPECT_EQ(one_pane.tabs, (std::vector<std::string>{"/n/a.md", "/n/a.md", "unsaved:k1"}));
  EXPECT_EQ(one_pane.active_tab, "unsaved:k1");
  EXPECT_EQ(one_pane.windows, std::nullopt) << "one pane needs no stored layout";
  // The first tab of a file wins; view states of closed documents go.
  EXPECT_EQ(one_pane.view_states, (Json{{"/n/a.md", {{"line", 2}}}, {"unsaved:k1", {{"line", 7}}}}));
  EXPECT_EQ(one_pane.other_keys, (Json{{"foo", 1}}));
  EXPECT_EQ(one_pane.view_modes, std::nullopt);
  EXPECT_TRUE(one_pane.keymap && one_pane.keymap->contains("find"));

  ASSERT_TRUE(move_tab(state.panes, "t3", "p1", PaneSide::Right, std::nullopt, true));
  const AppSettings two_panes = settings_snapshot(state);
  ASSERT_TRUE(two_panes.windows);
  ASSERT_EQ(two_panes.windows->size(), 1u);
  EXPECT_EQ((*two_panes.windows)[0]["layout"]["type"], "split");
  EXPECT_EQ((*two_panes.windows)[0]["layout"]["children"][1]["tabs"], Json::array({"unsaved:k1"}));
}

TEST(SaveSettings, WritesTheSnapshotOrLogsWhyNot) {
  testing::TempDir dir;
  auto [sender, receiver] = make_channel<SpellRequest>();
  auto make_shell = [&](std::string settings_path, bool saves_allowed = true) {
    ShellState state;
    state.settings = default_settings();
    state.tabs.tabs = {file_tab("t1", "/n/a.md")};
    state.tabs.active = "t1";
    state.panes = default_layout();
    add_tab_to_focused_pane(state.panes, "t1");
    return std::make_shared<Shell>(ShellInit{.app = tvfw::testing::detached_app(),
                                             .spell_requests = sender,
                                             .state = std::move(state),
                                             .settings_path = std::move(settings_path),
                                             .unsaved_dir = dir.file("unsaved"),
                                             .documents_dir = dir.path(),
                                             .instance = std::nullopt,
                                             .updated_from = std::nullopt,
                                             .privacy_notice_seen = "1.0.1",
                                             .chrome = {},
                                             .settings_saves_allowed = saves_allowed});
  };

  const auto shell = make_shell(dir.file("data/settings.json"));
  save_settings(*shell);
  const AppSettings saved = load_settings(dir.file("data/settings.json")).settings;
  EXPECT_EQ(saved.tabs, std::vector<std::string>{"/n/a.md"});
  EXPECT_EQ(saved.active_tab, "/n/a.md");

  // A folder that cannot be made: a file stands where it would go.
  std::ofstream(dir.file("blocked")) << "a file";
  const auto blocked = make_shell(dir.file("blocked/settings.json"));
  testing::CaptureLogger log;
  save_settings(*blocked);
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].level, log::Level::Warn);
  EXPECT_EQ(log.records()[0].target, "tessaravine_lib::shell");
  EXPECT_THAT(log.records()[0].message, ::testing::StartsWith("Cannot save settings: "));

  // A run whose settings file could not be read leaves it alone (the load said why).
  std::filesystem::create_directory(dir.file("unread"));
  tv::testing::write_file(dir.file("unread/settings.json"), "settings that could not be read");
  const auto unread = make_shell(dir.file("unread/settings.json"), false);
  save_settings(*unread);
  EXPECT_EQ(log.records().size(), 1u);
  EXPECT_EQ(tv::testing::read_file(dir.file("unread/settings.json")), "settings that could not be read");
}

}  // namespace
}  // namespace tv::app
