#include "app/window/shortcuts.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tv::app
