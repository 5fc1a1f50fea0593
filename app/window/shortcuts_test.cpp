#include "app/window/shortcuts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/testing/test_shell.h"

namespace tv::app {
namespace {

ShellState with_keymap(const Json& chords) {
  ShellState state;
  state.keymap = keymap_from_settings(chords, this_chord_platform);
  return state;
}

TEST(RunShortcut, RunsTheActionOfTheKeymapEntryWithTheChord) {
  const auto shell = testing::bare_shell(with_keymap(Json{{"bold", "ctrl+j"}, {"italic", nullptr}}));
  struct Case {
    std::string_view key;
    std::optional<std::string_view> command;  // what the page is sent, if anything
  };
  const Case cases[] = {
      {"ctrl+j", R"({"type":"command","action":"bold"})"},
      // The chord in any of the forms people write it.
      {"Control + J", R"({"type":"command","action":"bold"})"},
      {"ctrl+alt+shift+z", R"({"type":"command","action":"redoAgentChange"})"},
      {"Ctrl+Shift+.", R"({"type":"command","action":"quote"})"},
      {"ctrl+shift+period", R"({"type":"command","action":"quote"})"},
      // Moved away from bold, taken from italic.
      {"ctrl+b", std::nullopt},
      {"ctrl+i", std::nullopt},
      // Actions of the host go nowhere near the page; settings wait for a ready page.
      {"ctrl+s", std::nullopt},
      {"ctrl+comma", std::nullopt},
      // The tab keys, and chords bound to nothing.
      {"ctrl+3", std::nullopt},
      {"ctrl+q", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
  };
  for (const Case& c : cases) {
    lock(shell->editor.link)->queue.clear();
    run_shortcut(*shell, c.key);
    const auto messages = testing::queued_messages(*shell);
    if (c.command) {
      ASSERT_EQ(messages.size(), 1U) << c.key;
      EXPECT_EQ(messages[0].dump(), *c.command) << c.key;
    } else {
      EXPECT_TRUE(messages.empty()) << c.key << ": " << (messages.empty() ? "" : messages[0].dump());
    }
  }
}

ShellState with_tabs(int count) {
  ShellState state = with_keymap(Json::object());
  for (int i = 1; i <= count; ++i) {
    Tab tab = create_tab(state.tabs, std::nullopt);
    state.tabs.tabs.push_back(std::move(tab));
  }
  if (count > 0) state.tabs.active = state.tabs.tabs.front().id;
  return state;
}

TEST(RunShortcut, TheTabNumberChordsShowThatTabOrTheLast) {
  struct Case {
    int tabs;
    std::string_view key;
    std::string_view shows;  // the active tab afterwards
  };
  const Case cases[] = {
      {3, "ctrl+1", "t1"},  {3, "ctrl+2", "t2"},   {3, "ctrl+5", "t3"}, {3, "ctrl+9", "t3"},
      {12, "ctrl+8", "t8"}, {12, "ctrl+9", "t12"}, {1, "Ctrl+9", "t1"},
  };
  for (const Case& c : cases) {
    const auto shell = testing::bare_shell(with_tabs(c.tabs));
    run_shortcut(*shell, c.key);
    EXPECT_EQ(lock(shell->state)->tabs.active, c.shows) << c.tabs << " tabs, " << c.key;
    const auto messages = testing::queued_messages(*shell);
    const bool showed =
        std::ranges::any_of(messages, [&](const Json& m) { return m["type"] == "show" && m["docId"] == c.shows; });
    EXPECT_TRUE(showed) << c.tabs << " tabs, " << c.key;
  }
  // Without tabs a tab chord does nothing; with another modifier it is no tab chord.
  const auto empty = testing::bare_shell();
  run_shortcut(*empty, "ctrl+3");
  EXPECT_TRUE(testing::queued_messages(*empty).empty());
  const auto three = testing::bare_shell(with_tabs(3));
  run_shortcut(*three, "ctrl+alt+3");
  EXPECT_EQ(lock(three->state)->tabs.active, "t1");
}

TEST(RunShortcut, TheTabKeysStepThroughTheTabs) {
  const auto shell = testing::bare_shell(with_tabs(3));
  run_shortcut(*shell, "ctrl+shift+tab");
  EXPECT_EQ(lock(shell->state)->tabs.active, "t3");
  run_shortcut(*shell, "Ctrl+Tab");
  EXPECT_EQ(lock(shell->state)->tabs.active, "t1");
}

}  // namespace
}  // namespace tv::app
