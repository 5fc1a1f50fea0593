/*
 * Runs the settings update, the folder check and the page's call against a real Shell whose
 * surroundings are replaced. Rig supplies a spell worker thread with a fixed list of languages and
 * catches the save and wake signals; messages to the page stay in the link's queue, where the
 * tests read them. The larger tests are tables: a case gives the parameters and the expected
 * refusal, or the expected messages and stored values. Two seams reach what a plain call cannot: a
 * fake volume probe stands for a network mount, and a hook runs between the checks and the
 * application.
 */
#include "app/settings/settings_update.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/shell_calls.h"
#include "app/settings/settings_messages.h"
#include "app/settings/settings_saver.h"
#include "app/testing/test_shell.h"
#include "app/window/menu_bar.h"
#include "core/i18n/translations.h"
#include "core/settings/keymap.h"
#include "core/testing/fake_volume_probe.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

// A shell whose spell worker offers `offered`, with the settings saver's and the update
// schedule's wake-ups caught. Every message to the page waits in the editor link's queue.
class Rig {
 public:
  // Builds the shell from default settings, layout and keymap, so the tables below can count on
  // known starting values. The spell channel is made first, because the shell takes over its
  // sending end.
  explicit Rig(std::vector<std::string> offered = {"de-DE", "en-US"}) {
    auto [spell_sender, spell_receiver] = make_channel<SpellRequest>();
    worker_ = std::thread([requests = std::move(spell_receiver), offered = std::move(offered)]() mutable {
      // recv blocks until a request comes and gives nothing once the last sender is gone, which
      // ends the thread. Requests other than for languages are taken and dropped.
      while (auto request = requests.recv()) {
        if (auto* languages = std::get_if<SpellLanguages>(&*request)) (void)languages->reply.send(offered);
      }
    });
    ShellState state;
    state.settings = default_settings();
    state.keymap = keymap_from_settings(std::nullopt, this_chord_platform);
    state.panes = default_layout();
    shell = std::make_shared<Shell>(ShellInit{.app = tvfw::testing::detached_app(),
                                              .spell_requests = std::move(spell_sender),
                                              .state = std::move(state),
                                              .settings_path = "/d/settings.json",
                                              .unsaved_dir = "/d/unsaved",
                                              .documents_dir = "/d",
                                              .chrome = {}});
    // Replaces the senders in the shell with ones whose receivers the rig keeps. No saver or
    // schedule takes the signals, so they pile up and can be counted.
    auto [save_sender, save_receiver] = make_channel<Signal>();
    *lock_signal_sender(shell->settings_signal) = std::move(save_sender);
    saves.emplace(std::move(save_receiver));
    auto [wake_sender, wake_receiver] = make_channel<Signal>();
    *lock_signal_sender(shell->update_signal) = std::move(wake_sender);
    wakes.emplace(std::move(wake_receiver));
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;
  // The order matters: join would wait for ever while the shell still holds the sender. For the
  // same reason a test must not keep its own copy of the shell pointer beyond the rig.
  ~Rig() {
    shell.reset();  // the last sender of spell requests: the worker ends
    worker_.join();
  }

  std::expected<Json, ControlError> update(const Json& params, bool from_user = true,
                                           const SettingsUpdateSeams& seams = {}) {
    return apply_settings_update(*shell, params, from_user, seams);
  }

  // The types of the messages sent to the page since the last call.
  std::vector<std::string> sent() {
    std::vector<std::string> types;
    auto link = lock(shell->editor.link);
    for (const Json& message : link->queue) types.push_back(message.value("type", ""));
    link->queue.clear();
    return types;
  }

  // Counts by taking the signals out, so a second call without a new change gives 0.
  static int count(Receiver<Signal>& signals) {
    int n = 0;
    while (signals.try_recv()) ++n;
    return n;
  }

  // Returns a copy, and the lock ends with the statement, so a caller can go on to call update,
  // which takes the same lock.
  AppSettings settings() { return lock(shell->state)->settings; }

  std::shared_ptr<Shell> shell;
  std::optional<Receiver<Signal>> saves;
  std::optional<Receiver<Signal>> wakes;

 private:
  // Joined in the destructor; a thread still joinable when destroyed would end the program.
  std::thread worker_;
};

// Sets an environment variable for the test's length.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string, because the pointer from getenv may no longer be valid after setenv.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // None when the variable was not set, so the destructor removes it again instead of leaving it
  // empty.
  std::optional<std::string> old_;
};

// Cases with two faults settle the order of the checks: a zoom of 9 together with an unknown key
// must yield the unknown key. The rest pin one exact text for one fault.
TEST(ApplySettingsUpdate, ARefusalNamesTheFirstFaultAndChangesNothing) {
  struct Case {
    Json params;
    bool from_user;
    std::string message;
  };
  const std::string agents_text =
      "Only the user can change what agents may do. Ask the user to open Tessaravine Settings, Agent permissions.";
  // The list follows the order of agent_setting_table, so adding or moving a row there means
  // changing this text.
  const std::string unknown_tail =
      "Known settings: mode, name, colors, zoom, spellcheck, contentWidth, keymap, newSheet, showLogo, flashSeconds, "
      "formatToolbar, lineNumbers, wordCount, renderHtml, whatsNew, language, systemTitleBar, updateMode.";
  const std::string bool_text = " must be true or false.";
  const std::vector<Case> cases{
      // The order of the checks: agent permissions, unknown keys, the user's own keys, values.
      {Json{{"mode", "dark"}, {"agentPermissions", Json::object()}}, true, agents_text},
      {Json{{"zoom", 9}, {"bogus", true}}, true, "Unknown setting \"bogus\". " + unknown_tail},
      {Json{{"bogus", true}, {"zoom", 9}}, true, "Unknown setting \"bogus\". " + unknown_tail},
      {Json{{"zoom", 1.5}, {"bogus", 1}}, true, "Unknown setting \"bogus\". " + unknown_tail},
      {Json{{"theme", "dark"}}, true, "Unknown setting \"theme\". " + unknown_tail},
      {Json{{"updateMode", "notify"}}, false,
       "Only the user can change how Tessaravine updates. Ask the user to open Tessaravine Settings, Updates."},
      // Values go in the table's order, whatever the object's.
      {Json{{"flashSeconds", 4}, {"updateMode", "weekly"}}, true,
       "Parameter updateMode must be manual, notify, or automatic."},
      {Json{{"zoom", 1.5}, {"mode", "purple"}}, true, "Parameter mode must be system, light, or dark."},
      {Json{{"systemTitleBar", nullptr}}, true, "Parameter systemTitleBar" + bool_text},
      {Json{{"mode", nullptr}}, true, "Parameter mode must be system, light, or dark."},
      {Json{{"name", "gruen"}}, true, "Parameter name must be one of blatt, papier, moos, tinte."},
      {Json{{"colors", Json::array()}}, true, R"(Parameter colors must be an object, for example {"links":"blue"}.)"},
      {Json{{"colors", Json{{"quotes", "blue"}}}}, true,
       "Unknown color element \"quotes\". Use links, headings, bold, italic, highlight, code, flash."},
      {Json{{"colors", Json{{"links", "cyan"}}}}, true,
       "Color of links must be one of violet, blue, teal, green, amber, orange, red, pink, gray, or null for the "
       "theme color."},
      {Json{{"zoom", "1"}}, true, "Parameter zoom must be a number from 0.5 to 2.0."},
      {Json{{"zoom", 2.3}}, true, "Parameter zoom must be from 0.5 to 2.0 (50 % to 200 %)."},
      {Json{{"spellcheck", "on"}}, true,
       "Parameter spellcheck must be an object with enabled, languages, and words, or true or false."},
      {Json{{"spellcheck", Json{{"enabled", true}, {"enable", true}}}}, true,
       "Unknown spellcheck field \"enable\". Use enabled, languages, and words."},
      {Json{{"spellcheck", Json{{"enabled", 1}}}}, true, "spellcheck.enabled must be true or false."},
      {Json{{"spellcheck", Json{{"languages", "en-US"}}}}, true, "spellcheck.languages must be an array of strings."},
      {Json{{"spellcheck", Json{{"languages", Json::array({"xx-YY", "en-us", "qq"})}}}}, true,
       "This system has no spell checker for xx-YY, qq. Supported here: de-DE, en-US."},
      {Json{{"spellcheck", Json{{"words", Json::array({"foo", 7})}}}}, true,
       "spellcheck.words must hold non-empty strings."},
      {Json{{"spellcheck", Json{{"words", Json::array({" foo ", "", "Foo"})}}}}, true,
       "spellcheck.words must hold non-empty strings."},
      {Json{{"showLogo", nullptr}}, true, "Parameter showLogo" + bool_text},
      {Json{{"language", "fr"}}, true, "Parameter language must be system, en, or de."},
      {Json{{"whatsNew", "yes"}}, true, "Parameter whatsNew" + bool_text},
      {Json{{"flashSeconds", 4}}, true,
       "Parameter flashSeconds must be one of 0, 1, 2, 3, 5 (seconds of the highlight on agent changes, and 0 is "
       "off)."},
      {Json{{"contentWidth", 399}}, true,
       "Parameter contentWidth must be a number of pixels (400 or more), or null for full width."},
      {Json{{"keymap", Json::array()}}, true,
       R"(Parameter keymap must be an object, for example {"closeTab":"ctrl+alt+w"}.)"},
      {Json{{"keymap", Json{{"closeTab", 5}}}}, true,
       R"(The chord of closeTab must be a string such as "ctrl+w", "default", or null.)"},
      {Json{{"keymap", Json{{"closeTab", "ctrl+alt+w"}, {"save", "ctrl+alt+w"}}}}, true,
       "Chord \"ctrl+alt+w\" is in use by save and closeTab. Give the other action a different chord or null in the "
       "same call."},
      {Json{{"newSheet", "desk"}}, true, "Parameter newSheet must be an object with location and folder."},
      {Json{{"newSheet", Json{{"location", "desk"}}}}, true,
       "newSheet.location must be one of currentFolder, fixedFolder, ask."},
      {Json{{"newSheet", Json{{"folder", "notes"}}}}, false, "newSheet.folder must be an absolute folder path."},
  };
  for (const Case& c : cases) {
    Rig rig;
    const AppSettings before = rig.settings();
    // The keymap lives beside the settings in the state, so comparing the settings would not show
    // a change to it.
    const Keymap keymap_before = lock(rig.shell->state)->keymap;
    const auto result = rig.update(c.params, c.from_user);
    // Stops the test on a success, as error() must not be read from a result that holds a value.
    ASSERT_FALSE(result) << c.params.dump();
    EXPECT_EQ(result.error(), control_error(ErrorCode::None, c.message)) << c.params.dump();
    EXPECT_EQ(rig.settings(), before) << c.params.dump();
    EXPECT_EQ(lock(rig.shell->state)->keymap, keymap_before) << c.params.dump();
    EXPECT_EQ(rig.sent(), std::vector<std::string>{}) << c.params.dump();
    EXPECT_EQ(Rig::count(*rig.saves), 0) << c.params.dump();
  }
}

// The expected messages are compared in order, so a case also fixes which message precedes the
// broadcast. Cases with an empty list give values equal to the defaults and show that nothing is
// sent or saved.
TEST(ApplySettingsUpdate, EachChangedGroupTellsThePageAndSchedulesASave) {
  struct Case {
    Json params;
    std::vector<std::string> sent;
    // Reads from its arguments, because the main lock is already held when it runs.
    std::function<bool(const AppSettings&, const ShellState&)> holds;
  };
  const auto anything = [](const AppSettings&, const ShellState&) { return true; };
  // Some results come from rounding and defaults. A content width ending in a half goes to the
  // even neighbour: 612.5 gives 612 and 613.5 gives 614. Setting 750 sends just the layout, as
  // that is the width the shell starts with. Three switches in one object give two broadcasts,
  // because renderHtml is already true.
  const std::vector<Case> cases{
      {Json::object(), {}, anything},
      {Json{{"mode", "dark"}, {"name", "moos"}},
       {"theme", "settingsChanged"},
       [](const AppSettings& s, const ShellState&) { return s.theme == "dark" && s.theme_name == "moos"; }},
      {Json{{"mode", "system"}}, {}, anything},
      {Json{{"colors", Json{{"links", "blue"}, {"code", nullptr}}}},
       {"settings", "settingsChanged"},
       [](const AppSettings& s, const ShellState&) { return s.colors.links == "blue" && !s.colors.code; }},
      {Json{{"colors", Json{{"links", nullptr}}}}, {}, anything},
      {Json{{"zoom", 1.26}},
       {"settings", "settingsChanged"},
       [](const AppSettings& s, const ShellState&) { return s.zoom == 1.3; }},
      {Json{{"zoom", 1.0}}, {}, anything},
      {Json{{"spellcheck", false}},
       {"settings", "settingsChanged"},
       [](const AppSettings& s, const ShellState&) { return !s.spellcheck.enabled; }},
      {Json{{"spellcheck", Json{{"languages", Json::array({"EN-us", "en-US"})}}}},
       {"spellChanged", "settingsChanged"},
       [](const AppSettings& s, const ShellState&) {
         // The check turns "EN-us" into the offered "en-US"; the second tag is then a repeat and
         // is dropped.
         return s.spellcheck.languages == std::vector<std::string>{"en-US"};
       }},
      {Json{{"spellcheck", Json{{"words", Json::array({" foo ", "foo", "Foo"})}}}},
       {"spellChanged", "settingsChanged"},
       [](const AppSettings& s, const ShellState&) {
         return s.spellcheck.words == std::vector<std::string>{"foo", "Foo"};
       }},
      {Json{{"showLogo", false}},
       {"settingsChanged"},
       [](const AppSettings& s, const ShellState&) { return s.show_logo == false; }},
      {Json{{"formatToolbar", false}},
       {"settings", "settingsChanged"},
       [](const AppSettings& s, const ShellState&) { return !s.format_toolbar; }},
      {Json{{"lineNumbers", true}, {"wordCount", true}, {"renderHtml", true}},
       {"settingsChanged", "settingsChanged"},
       [](const AppSettings& s, const ShellState&) { return s.line_numbers && s.word_count; }},
      {Json{{"flashSeconds", 2.0}},
       {"settings", "settingsChanged"},
       [](const AppSettings& s, const ShellState&) { return s.flash_seconds == 2; }},
      {Json{{"contentWidth", 612.5}},
       {"layout", "settingsChanged"},
       [](const AppSettings& s, const ShellState&) { return s.content_width == 612.0; }},
      {Json{{"contentWidth", 613.5}},
       {"layout", "settingsChanged"},
       [](const AppSettings& s, const ShellState&) { return s.content_width == 614.0; }},
      {Json{{"contentWidth", nullptr}},
       {"layout", "settingsChanged"},
       [](const AppSettings& s, const ShellState&) { return !s.content_width; }},
      // The page hears the width it has again: an agent's setter may not know what the page shows.
      {Json{{"contentWidth", 750}}, {"layout"}, anything},
      {Json{{"keymap", Json{{"closeTab", "ctrl+alt+w"}}}},
       {"keymap", "settingsChanged"},
       [](const AppSettings&, const ShellState& state) { return chord_of(state.keymap, "closeTab") == "ctrl+alt+w"; }},
      {Json{{"keymap", Json{{"closeTab", "default"}}}}, {}, anything},
      {Json{{"newSheet", Json{{"location", "fixedFolder"}, {"folder", "/tmp/a/../b"}}}},
       {"settingsChanged"},
       [](const AppSettings& s, const ShellState&) {
         // Both fields change, yet one broadcast is expected, and the folder is stored in its
         // normalised form.
         return s.new_sheet.location == "fixedFolder" && s.new_sheet.folder == "/tmp/b";
       }},
      {Json{{"updateMode", "manual"}},
       {"settingsChanged", "updateState"},
       [](const AppSettings& s, const ShellState&) { return s.update_mode == "manual"; }},
      {Json{{"systemTitleBar", true}},
       {"settingsChanged", "windowState"},
       [](const AppSettings& s, const ShellState&) { return s.system_title_bar; }},
  };
  for (const Case& c : cases) {
    Rig rig;
    const auto result = rig.update(c.params);
    ASSERT_TRUE(result) << c.params.dump() << ": " << result.error().message;
    EXPECT_EQ(*result, current_settings_json(*rig.shell)) << c.params.dump();
    const std::vector<std::string> sent = rig.sent();
    EXPECT_EQ(sent, c.sent) << c.params.dump();
    // A settingsChanged message and a save signal go together, so their numbers must match: two
    // broadcasts, two signals.
    const auto changes = std::ranges::count(sent, "settingsChanged");
    EXPECT_EQ(Rig::count(*rig.saves), changes) << c.params.dump();
    // Locked last, since update and current_settings_json take the same lock themselves.
    auto state = lock(rig.shell->state);
    EXPECT_TRUE(c.holds(state->settings, *state)) << c.params.dump();
  }
}

// A saver that stands for "tessaravine-settings": the real wake-ups, no clock.
class PendingSignals final : public SaveSignals {
 public:
  explicit PendingSignals(Receiver<Signal>& signals) : signals_(signals) {}
  // Blocks for a signal and returns false once the channel is empty and its sender is gone, which
  // lets the saver come to an end.
  bool wait() override { return signals_.recv().has_value(); }
  // Ignores the time and does not block: it takes one waiting signal, if there is one, and reports
  // what try_recv found. The test thus runs without real delays.
  RecvStatus wait_for(std::chrono::milliseconds) override {
    RecvStatus status = RecvStatus::Ok;
    (void)signals_.try_recv(&status);
    return status;
  }

 private:
  Receiver<Signal>& signals_;
};

TEST(ApplySettingsUpdate, TwoChangesScheduleTwoSavesThatTheSaverWritesOnce) {
  Rig rig;
  ASSERT_TRUE(rig.update(Json{{"lineNumbers", true}, {"zoom", 1.5}}));
  // Closes the channel; with the sender still in place the saver's next wait would block and
  // run_settings_saver would not return.
  lock_signal_sender(rig.shell->settings_signal)->reset();  // nothing else will come
  PendingSignals signals(*rig.saves);
  int writes = 0;
  run_settings_saver(signals, [&] { ++writes; });
  EXPECT_EQ(writes, 1);
}

// A wake-up is expected when the mode before did not check and the one after does. None counts as
// not checking, so none to automatic wakes once, while notify to automatic wakes nothing.
TEST(ApplySettingsUpdate, AnUpdateModeThatStartsCheckingWakesTheSchedule) {
  struct Case {
    std::optional<std::string> before;
    std::string after;
    int wakes;
  };
  const std::vector<Case> cases{
      {"manual", "notify", 1},    {"notify", "automatic", 0}, {std::nullopt, "automatic", 1},
      {"automatic", "manual", 0}, {"notify", "notify", 0},
  };
  for (const Case& c : cases) {
    Rig rig;
    // Written straight into the state, so that the setup itself sends no message and no signal.
    lock(rig.shell->state)->settings.update_mode = c.before;
    ASSERT_TRUE(rig.update(Json{{"updateMode", c.after}}));
    EXPECT_EQ(rig.settings().update_mode, c.after);
    EXPECT_EQ(Rig::count(*rig.wakes), c.wakes) << c.before.value_or("none") << " to " << c.after;
  }
}

TEST(ApplySettingsUpdate, GermanOnAnEnglishSystemRebuildsTheMenuBarOnce) {
  // Fixes the system's language for this test, so that "system" resolves to English whatever
  // machine it runs on.
  const ScopedEnv language("LANGUAGE", "en_GB");
  // The flag belongs to the process and not to the rig, so it is kept here and put back at the
  // end.
  const bool german_before = ui_language_german();
  set_ui_language_german(false);
  Rig rig;
  // next hands out a number, so the probes count too: a rebuild between them takes one and the
  // second probe another, which makes the difference 2. Without a rebuild it would be 1.
  const auto before = menu_bar_generations().next();
  ASSERT_TRUE(rig.update(Json{{"language", "de"}}));
  const auto after = menu_bar_generations().next();
  EXPECT_TRUE(ui_language_german());
  EXPECT_EQ(after - before, 2U) << "one rebuild between the two probes";
  EXPECT_EQ(rig.sent(), std::vector<std::string>{"settingsChanged"});

  // "system" on this English system flips it back; "en" then changes the setting only.
  ASSERT_TRUE(rig.update(Json{{"language", "system"}}));
  EXPECT_FALSE(ui_language_german());
  ASSERT_TRUE(rig.update(Json{{"language", "en"}}));
  // Covers both updates since after was taken: one rebuild for "system", none for "en", plus this
  // probe.
  EXPECT_EQ(menu_bar_generations().next() - after, 2U) << "one more rebuild only";
  EXPECT_EQ(rig.settings().language, "en");
  set_ui_language_german(german_before);
}

TEST(ApplySettingsUpdate, AKeymapRefusedAtTheEndKeepsTheGroupsBeforeIt) {
  Rig rig;
  // Between the trial and the application another change takes the chord.
  const SettingsUpdateSeams seams{.between_phases = [&] {
    // Changes the live keymap under the main lock, which is free between the phases. The trial for
    // closeTab has passed by then, but save now has the chord that closeTab asks for, so the
    // second attempt must fail.
    ASSERT_TRUE(apply_keymap_changes(lock(rig.shell->state)->keymap, Json{{"save", "ctrl+alt+w"}}));
  }};
  // The object's order does not matter: zoom is applied before the keymap and newSheet after it,
  // which the checks below tell apart.
  const auto result = rig.update(
      Json{
          {"newSheet", Json{{"location", "fixedFolder"}}}, {"keymap", Json{{"closeTab", "ctrl+alt+w"}}}, {"zoom", 1.5}},
      true, seams);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, ErrorCode::None);
  EXPECT_TRUE(result.error().message.starts_with("Chord \"ctrl+alt+w\" is in use by")) << result.error().message;
  EXPECT_EQ(rig.settings().zoom, 1.5) << "applied before the keymap";
  EXPECT_EQ(rig.settings().new_sheet.location, "ask") << "after the keymap: not reached";
  // The two messages are those of the zoom; the refused keymap and the group behind it sent
  // nothing.
  EXPECT_EQ(rig.sent(), (std::vector<std::string>{"settings", "settingsChanged"}));
  // The lock was given back.
  EXPECT_EQ(lock(rig.shell->state)->settings.zoom, 1.5);
}

TEST(ApplySettingsUpdate, NewSheetsGoToFoldersOnThisComputerForAgentsToo) {
  // The guard asks about folders that are there.
  const tv::testing::TempDir share;
  tv::testing::FakeVolumeProbe volumes;
  // Makes the temporary folder count as a network mount, so a path inside it is refused without a
  // real share.
  volumes.network_mounts = {share.path()};
  const std::string refusal = "New sheets can only be saved to a folder on this computer.";

  Rig rig;
  for (const bool from_user : {false, true}) {
    const auto refused =
        rig.update(Json{{"newSheet", Json{{"location", "fixedFolder"}, {"folder", share.file("notes")}}}}, from_user,
                   {.volumes = &volumes});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), control_error(ErrorCode::None, refusal));
    // Compares the whole group: the valid location in the same object must not be stored either.
    EXPECT_EQ(rig.settings().new_sheet, NewSheetSettings{});
  }
  // This path lies outside the fake mount, so an agent may set it.
  const auto local = rig.update(Json{{"newSheet", Json{{"folder", "/home/notes"}}}}, false, {.volumes = &volumes});
  ASSERT_TRUE(local) << local.error().message;
  EXPECT_EQ(rig.settings().new_sheet.folder, "/home/notes");
}

TEST(NewSheetFolderRefused, OnlyATextOnALocalVolumeMayPass) {
  const tv::testing::TempDir share;
  tv::testing::FakeVolumeProbe volumes;
  volumes.network_mounts = {share.path()};
  struct Case {
    Json params;
    bool refused;
  };
  // False means that the folder raises no objection, not that the parameters are valid: without a
  // folder, or with a newSheet that is no object, the question is left to the update. A relative
  // path and null are refused, because a folder that is given must be an absolute path in text
  // form.
  const std::vector<Case> cases{
      {Json::object(), false},
      {Json{{"newSheet", "x"}}, false},  // the settings update says what is wrong with it
      {Json{{"newSheet", Json{{"location", "ask"}}}}, false},
      {Json{{"newSheet", Json{{"folder", "/home/notes"}}}}, false},
      {Json{{"newSheet", Json{{"folder", share.file("notes")}}}}, true},
      {Json{{"newSheet", Json{{"folder", "notes"}}}}, true},
      {Json{{"newSheet", Json{{"folder", nullptr}}}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(new_sheet_folder_refused(c.params, volumes), c.refused) << c.params.dump();
}

// The first object has two faults, an unknown key and a relative folder. apply_settings_update
// alone would name bogus first; the page's call names the folder, so its check must run before the
// update.
TEST(ShellCallUpdateSettings, TheFolderIsCheckedBeforeAnyOtherKey) {
  Rig rig;
  const auto refused =
      dispatch_shell_call(*rig.shell, "updateSettings", Json{{"bogus", 1}, {"newSheet", Json{{"folder", "rel"}}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "New sheets can only be saved to a folder on this computer.");
  const auto zoomed = dispatch_shell_call(*rig.shell, "updateSettings", Json{{"zoom", 1.26}});
  ASSERT_TRUE(zoomed);
  EXPECT_EQ(zoomed->at("zoom"), 1.3);
  // The update answers with the full settings object, the same that getSettings returns
  // afterwards.
  EXPECT_EQ(dispatch_shell_call(*rig.shell, "getSettings", Json::object()), zoomed);
}

}  // namespace
}  // namespace tv::app
