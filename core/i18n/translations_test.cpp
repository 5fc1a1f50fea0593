#include "core/i18n/translations.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/testing/child_process.h"

namespace tv {
namespace {

// Restores the process-wide language after a test that changes it.
class LanguageFlag : public ::testing::Test {
 protected:
  void TearDown() override { set_ui_language_german(false); }
};

TEST(Translate, FallsBackToEnglishAndThenToTheKey) {
  EXPECT_EQ(translate("native.dialogs.cancel", false), "Cancel");
  EXPECT_EQ(translate("native.dialogs.cancel", true), "Abbrechen");
  EXPECT_EQ(translate("no.such.key", false), "no.such.key");
  EXPECT_EQ(translate("no.such.key", true), "no.such.key");
  EXPECT_EQ(translate("", true), "");
}

TEST(Translate, UsesEnglishForAKeyMissingInGerman) {
  const auto english = TranslationTable::parse(R"({"a.both": "both", "a.english": "only English"})");
  const auto german = TranslationTable::parse(R"({"a.both": "beide"})");
  EXPECT_EQ(translate_in("a.both", &german, english), "beide");
  EXPECT_EQ(translate_in("a.english", &german, english), "only English");
  EXPECT_EQ(translate_in("a.both", nullptr, english), "both");
  EXPECT_EQ(translate_in("a.none", &german, english), "a.none");

  // A table text that is no JSON object gives an empty table, and lookups fall through it.
  const auto broken = TranslationTable::parse("[\"a.both\", \"beide\"]");
  EXPECT_EQ(translate_in("a.both", &broken, english), "both");
  EXPECT_EQ(translate_in("a.both", &broken, broken), "a.both");
}

TEST(Translate, KeepsTheFixedGermanTexts) {
  const std::vector<std::pair<std::string_view, std::string_view>> fixed{
      {"keys.ctrl", "Strg"},
      {"keys.shift", "Umschalt"},
      {"keys.up", "Oben"},
      {"native.menu_bar.file", "Datei"},
      {"native.menu_bar.edit", "Bearbeiten"},
      {"native.menu_bar.format", "Format"},
      {"native.menu_bar.view", "Ansicht"},
      {"native.menu_bar.window", "Fenster"},
      {"native.menu_bar.zoom", "Zoomen"},
      {"native.menu_bar.heading_x", "Überschrift {n}"},
  };
  for (const auto& [key, text] : fixed) EXPECT_EQ(translate(key, true), text) << key;
}

TEST_F(LanguageFlag, TranslateWithFillsTheTextOfTheCurrentLanguage) {
  EXPECT_FALSE(ui_language_german());
  EXPECT_EQ(translate_with("native.menu_bar.heading_x", {{"n", "3"}}), "Heading 3");
  EXPECT_EQ(translate("native.tabs.untitled"), "Untitled");

  set_ui_language_german(true);
  EXPECT_TRUE(ui_language_german());
  EXPECT_EQ(translate_with("native.menu_bar.heading_x", {{"n", "3"}}), "Überschrift 3");
  EXPECT_EQ(translate("native.tabs.untitled"), "Unbenannt");
  EXPECT_EQ(translate_with("native.shell.x_is_y_mb", {{"name", "big.md"}, {"size", "51"}}),
            "big.md ist 51\u00a0MB groß. Tessaravine öffnet Dateien bis 50\u00a0MB.");
  EXPECT_EQ(translate_with("native.shell.x_is_not_on_disk", {{"", "a.md"}}),
            "a.md ist auf dem Datenträger nicht mehr vorhanden. Die Datei wurde gelöscht oder verschoben.");
  EXPECT_EQ(translate_with("no.such.key", {{"n", "3"}}), "no.such.key");
}

TEST(UiLanguageIsGerman, DecidesFromTheSettingThenTheSystemLanguage) {
  struct Case {
    std::string_view setting;
    std::optional<std::string_view> system;
    bool german;
  };
  const std::vector<Case> cases{
      {"de", "en-US", true},
      {"de", std::nullopt, true},
      {"en", "de-DE", false},
      {"en", std::nullopt, false},
      {"system", "de-AT", true},
      {"system", "de_CH.UTF-8", true},
      {"system", "DE", true},
      {"system", "de", true},
      {"system", "de.UTF-8", true},
      {"system", "deu", false},
      {"system", "en-GB", false},
      {"system", "fr_FR.UTF-8", false},
      {"system", "", false},
      {"system", std::nullopt, false},
      {"system", "-de", false},
      // A setting the program does not know, a capitalised one included, follows the system.
      {"DE", "en", false},
      {"DE", "de-DE", true},
      {"", "de-DE", true},
      {"fr", std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui_language_is_german(c.setting, c.system), c.german)
        << "setting \"" << c.setting << "\", system " << c.system.value_or("(none)");
  }
}

TEST_F(LanguageFlag, ControlErrorFromKeyKeepsEnglishMessageKeyAndArguments) {
  set_ui_language_german(true);  // the message is English whatever the interface speaks
  const std::string key = "native.shell.x_is_y_mb";
  const auto error = control_error_from_key(key, {{"name", "big.md"}, {"size", "51"}});
  EXPECT_EQ(error.message, "big.md is 51\u00a0MB. Tessaravine opens files up to 50\u00a0MB.");
  EXPECT_EQ(error.code, ErrorCode::None);
  EXPECT_EQ(error.arguments, (std::vector<TextArgument>{{"name", "big.md"}, {"size", "51"}}));
  ASSERT_TRUE(error.translation_key);
  EXPECT_EQ(*error.translation_key, key);
  // The kept key does not point into the caller's string, which may be gone by the time the
  // error is shown.
  EXPECT_EQ(error.translation_key->data(), english_table().stored_key(key)->data());

  const auto plain = control_error_from_key("native.shell.the_tab_closed");
  EXPECT_EQ(plain.message, "The tab closed.");
  EXPECT_TRUE(plain.arguments.empty());
}

TEST_F(LanguageFlag, ControlErrorTextFollowsTheCurrentLanguage) {
  const auto error = control_error_from_key("native.shell.x_is_open_in_another", {{"path", "/a.md"}});
  EXPECT_EQ(control_error_text(error), "/a.md is open in another tab. Close that tab first.");
  set_ui_language_german(true);
  EXPECT_EQ(control_error_text(error), "/a.md ist in einem anderen Tab geöffnet. Schließen Sie zuerst diesen Tab.");

  // An error without a key shows its message in either language.
  EXPECT_EQ(control_error_text(control_error(ErrorCode::NoSuchTab, "No tab t9.")), "No tab t9.");

  // A key that no table holds: the key itself, with nothing to fill.
  const auto unknown = control_error_from_key("native.shell.no_such_text", {{"a", "b"}});
  EXPECT_EQ(unknown.message, "native.shell.no_such_text");
  EXPECT_EQ(control_error_text(unknown), "native.shell.no_such_text");
}

TEST(Translate, FirstUseFromManyThreadsGivesOneTable) {
  // Each test runs in its own process, so these threads race to read both tables first.
  std::vector<std::string> results(16);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&results, i] { results[i] = translate("native.dialogs.save_changes", i % 2 == 0); });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i], i % 2 == 0 ? "Änderungen speichern?" : "Save changes?") << i;
  }
}

TEST(Translate, ThreadsStillTranslatingWhileTheProcessExitsReadWholeTables) {
  // A menu rebuild or a message runs on a thread of its own and may translate while the program
  // ends; the exit's clean-up must leave the tables it reads alone.
  for (int round = 0; round < 5; ++round) {
    const int status = testing::run_in_child([]() -> int {
      std::atomic<int> started = 0;
      for (int i = 0; i < 4; ++i) {
        std::thread([&started, i] {
          ++started;
          for (;;) (void)translate("native.dialogs.save_changes", i % 2 == 0);
        }).detach();
      }
      while (started < 4) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::exit(0);
    });
    ASSERT_EQ(status, 0) << "round " << round;
  }
}

}  // namespace
}  // namespace tv
