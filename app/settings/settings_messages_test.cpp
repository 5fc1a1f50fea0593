/*
 * Checks the JSON built from the shell's state, both by single members and by its exact text. The
 * tests that need a shell take a bare one, hold its state lock through the test, set a few fields
 * and compare the result; the builders that read only the state get a plain ShellState. Comparing
 * dump() text fixes the order of the members as well as their values.
 */
#include "app/settings/settings_messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/testing/test_shell.h"
#include "core/agents/agent_permissions.h"
#include "core/settings/keymap.h"

namespace tv::app {
namespace {

using testing::bare_shell;

// Lists the keys in the order the object yields them, so a vector comparison fails on a moved key
// as well as on a missing one.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

TEST(SettingsJson, HoldsTheSettingsInTheirOrderWithWhatTheShellAdds) {
  const auto shell = bare_shell();
  auto state = lock(shell->state);
  state->system_spell_languages = {"de-DE", "en-US"};
  // A null binding takes the chord from "save"; actions not named keep their defaults, as "newTab"
  // shows below.
  state->keymap = keymap_from_settings(Json{{"save", nullptr}}, this_chord_platform);
  state->settings.colors.links = "violet";
  state->settings.spellcheck.words = {"Tessaravine"};
  *lock(shell->update_status) = UpdateStatus{.version = "1.2.0", .state = "available"};

  // settings_json takes the update-status lock itself; the guard in the statement above is already
  // gone by then, while the state lock is still held.
  const Json settings = settings_json(*shell, *state);
  EXPECT_EQ(keys_of(settings),
            (std::vector<std::string>{
                "mode",         "name",          "colors",          "zoom",      "spellcheck",     "showLogo",
                "flashSeconds", "formatToolbar", "lineNumbers",     "wordCount", "renderHtml",     "whatsNew",
                "language",     "contentWidth",  "keymap",          "newSheet",  "systemTitleBar", "updateMode",
                "version",      "update",        "agentPermissions"}));
  EXPECT_EQ(settings["mode"], "system");
  EXPECT_EQ(
      settings["colors"].dump(),
      R"({"links":"violet","headings":null,"bold":null,"italic":null,"highlight":null,"code":null,"flash":null})");
  EXPECT_EQ(settings["spellcheck"].dump(), R"({"enabled":true,"languages":["de-DE","en-US"],"words":["Tessaravine"]})");
  EXPECT_EQ(settings["showLogo"], nullptr);  // not chosen: the page decides
  EXPECT_EQ(settings["flashSeconds"], 5);
  EXPECT_EQ(settings["contentWidth"], 750.0);
  // The test sets no folder, so the one sent is worked out from the shell's documents folder; a
  // stored one goes out as it is, as "/notes" does in the next test.
  EXPECT_EQ(settings["newSheet"].dump(), R"({"location":"ask","folder":"/d/Tessaravine"})");
  EXPECT_EQ(settings["updateMode"], nullptr);
  EXPECT_EQ(settings["version"], "1.0.1");
  EXPECT_EQ(settings["update"].dump(), R"({"state":"available","available":"1.2.0"})");
  // Every action, with what the user unbound as null.
  EXPECT_EQ(settings["keymap"].size(), state->keymap.entries.size());
  EXPECT_EQ(settings["keymap"]["save"], nullptr);
  EXPECT_EQ(settings["keymap"]["newTab"], "ctrl+n");
  EXPECT_EQ(settings["agentPermissions"], effective_agent_permissions(std::nullopt));
}

TEST(SettingsJson, StoredChoicesWinAndNumbersJsonCannotHoldGoOutAsNull) {
  const auto shell = bare_shell();
  auto state = lock(shell->state);
  state->system_spell_languages = {"de-DE"};
  // Both lists are set and differ, so the answer shows which one was used.
  state->settings.spellcheck.languages = std::vector<std::string>{"en-GB"};
  state->settings.zoom = std::numeric_limits<double>::quiet_NaN();
  state->settings.content_width = std::numeric_limits<double>::infinity();
  state->settings.new_sheet = {.location = "fixedFolder", .folder = "/notes"};
  state->settings.update_mode = "notify";
  state->settings.show_logo = false;

  const Json settings = settings_json(*shell, *state);
  EXPECT_EQ(settings["spellcheck"]["languages"], Json::array({"en-GB"}));
  EXPECT_EQ(settings["zoom"], nullptr);
  EXPECT_EQ(settings["contentWidth"], nullptr);
  EXPECT_EQ(settings["newSheet"].dump(), R"({"location":"fixedFolder","folder":"/notes"})");
  EXPECT_EQ(settings["updateMode"], "notify");
  // A stored false must stay false: null would mean that the user has not chosen, and the page
  // would use its own default.
  EXPECT_EQ(settings["showLogo"], false);
  // The update status was left untouched: its empty state is written as idle and its absent
  // version as null.
  EXPECT_EQ(settings["update"].dump(), R"({"state":"idle","available":null})");
}

TEST(SettingsChangedMessage, IsTheSettingsObjectWithItsTypeLast) {
  const auto shell = bare_shell();
  auto state = lock(shell->state);
  const Json message = settings_changed_message(*shell, *state);
  // Built from the same state under the same lock, so the type is the one thing the two could
  // differ in.
  Json expected = settings_json(*shell, *state);
  expected["type"] = "settingsChanged";
  EXPECT_EQ(message.dump(), expected.dump());
  EXPECT_EQ(keys_of(message).back(), "type");
}

TEST(SettingsChangedMessage, IsExactToTheByte) {
  const auto shell = bare_shell();
  auto state = lock(shell->state);
  state->system_spell_languages = {"en-US"};
  state->keymap = keymap_from_settings(std::nullopt, this_chord_platform);
  state->settings.system_title_bar = true;
  // The keymap and the permissions are spliced in from the functions that settings_json itself
  // calls: the test fixes their place in the text, not their content.
  const std::string keymap = keymap_entries_to_json(state->keymap.entries).dump();
  const std::string permissions = effective_agent_permissions(std::nullopt).dump();
  EXPECT_EQ(settings_changed_message(*shell, *state).dump(),
            R"({"mode":"system","name":"blatt","colors":{"links":null,"headings":null,"bold":null,"italic":null,)"
            R"("highlight":null,"code":null,"flash":null},"zoom":1.0,"spellcheck":{"enabled":true,)"
            R"("languages":["en-US"],"words":[]},"showLogo":null,"flashSeconds":5,"formatToolbar":true,)"
            R"("lineNumbers":false,"wordCount":false,"renderHtml":true,"whatsNew":true,"language":"system",)"
            R"("contentWidth":750.0,"keymap":)" +
                keymap +
                R"(,"newSheet":{"location":"ask","folder":"/d/Tessaravine"},"systemTitleBar":true,)"
                R"("updateMode":null,"version":"1.0.1","update":{"state":"idle","available":null},)"
                R"("agentPermissions":)" +
                permissions + R"(,"type":"settingsChanged"})");
}

TEST(BroadcastSettingsChanged, SchedulesASaveAndSendsTheWholeObject) {
  const auto shell = bare_shell();
  // The sender goes into the shell and the receiver stays here, so the save signal can be seen
  // without a saver thread.
  auto [sender, receiver] = make_channel<Signal>();
  *lock_signal_sender(shell->settings_signal) = std::move(sender);
  auto state = lock(shell->state);
  state->settings.word_count = true;
  broadcast_settings_changed(*shell, *state);
  EXPECT_TRUE(receiver.try_recv());
  const auto queue = testing::queued_messages(*shell);
  ASSERT_EQ(queue.size(), 1U);
  // The state has not changed since the broadcast, as its lock is still held, so building the
  // message again gives the text that was sent.
  EXPECT_EQ(queue[0].dump(), settings_changed_message(*shell, *state).dump());
  EXPECT_EQ(queue[0]["wordCount"], true);
}

TEST(SettingsMessage, CarriesWhatTheEditorsRead) {
  ShellState state;
  state.settings.spellcheck.enabled = false;
  state.settings.colors.code = "teal";
  state.settings.flash_seconds = 2;
  state.settings.format_toolbar = false;
  state.settings.zoom = 1.3;
  EXPECT_EQ(settings_message(state).dump(),
            R"({"type":"settings","spellcheck":false,"colors":{"links":null,"headings":null,"bold":null,)"
            R"("italic":null,"highlight":null,"code":"teal","flash":null},"flashSeconds":2,"formatToolbar":false,)"
            R"("zoom":1.3})");
  state.settings.zoom = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(settings_message(state)["zoom"], nullptr);
}

TEST(LayoutMessage, GivesTheColumnWidthOrNullForFullWidth) {
  struct Case {
    std::optional<double> width;
    std::string_view expected;
  };
  // The NaN row ends as null just like the absent width, so the page reads a number that JSON
  // cannot hold as full width.
  const Case cases[] = {
      {750.0, R"({"type":"layout","contentWidth":750.0})"},
      {std::nullopt, R"({"type":"layout","contentWidth":null})"},
      {std::numeric_limits<double>::quiet_NaN(), R"({"type":"layout","contentWidth":null})"},
  };
  for (const Case& c : cases) {
    ShellState state;
    state.settings.content_width = c.width;
    EXPECT_EQ(layout_message(state).dump(), c.expected);
  }
}

}  // namespace
}  // namespace tv::app
