/*
 * Runs the spell worker against the installed Enchant dictionaries, first through the checker
 * alone and then through a shell and a fake page. The fixture redirects the environment into a
 * temporary folder before a checker is opened, because the checker reads its folder variable at
 * that moment. Requests travel over a channel to a worker thread and answers come back as page
 * messages. The threads end only when their senders are gone, so each test drops the sender before
 * it joins. The tests finish by checking that the home folder is still empty.
 */
#include "app/spell/enchant_checker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "app/editor/page_inbound.h"
#include "app/framework/testing.h"
#include "app/settings/settings_saver.h"
#include "app/spell/spell_config.h"
#include "app/spell/spell_jobs.h"
#include "app/testing/fake_page.h"
#include "core/settings/settings_file.h"
#include "core/testing/scoped_env.h"
#include "core/testing/temp_dir.h"

namespace tv::app {
namespace {

using namespace std::chrono_literals;
using Marks = std::vector<std::vector<SpellMark>>;
using ::testing::Contains;
using testing::FakePage;
using tv::testing::ScopedEnv;
using tv::testing::TempDir;

// Enchant with the system's dictionaries (hunspell-en-us and hunspell-de-de), its folder and the
// home folder inside a temporary folder: what Enchant writes shows there.
class SystemChecker : public ::testing::Test {
 protected:
  // Declared first because the paths and environment values below are built from it, and members
  // are initialised in declaration order.
  TempDir dir_;
  const std::string home_ = dir_.file("home");
  const std::string own_folder_ = dir_.file("cache/enchant");
  ScopedEnv home_env_{"HOME", home_};
  ScopedEnv config_env_{"XDG_CONFIG_HOME", std::nullopt};
  // The path has to be absolute: open_enchant_checker returns null unless the value starts with
  // "/".
  ScopedEnv enchant_env_{"ENCHANT_CONFIG_DIR", own_folder_};

  // The folder must exist even though nothing is put in it, since the directory iterator in
  // expect_home_untouched throws on a missing path.
  void SetUp() override { std::filesystem::create_directories(home_); }

  // Enchant's default folder for the user is never made.
  void expect_home_untouched() const {
    // Collecting the paths, rather than testing for emptiness, lets a failure print which files
    // appeared.
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_)) made.push_back(entry.path());
    EXPECT_EQ(made, std::vector<std::string>{});
  }
};

// The worker with the system's checker on a thread of its own; ends with the last sender.
class SystemWorker {
 public:
  SystemWorker() {
    auto [sender, receiver] = make_channel<SpellRequest>();
    sender_.emplace(std::move(sender));
    thread_ = std::thread([r = std::move(receiver)]() mutable { spell_worker(std::move(r)); });
  }
  // Joining waits for the worker's loop, which runs until the last sender is gone. If sender() was
  // used, the shell holds the live one, so declare the SystemWorker before the shell: locals are
  // destroyed in reverse order and the shell then goes first.
  ~SystemWorker() {
    sender_.reset();
    thread_.join();
  }
  SystemWorker(const SystemWorker&) = delete;
  SystemWorker& operator=(const SystemWorker&) = delete;

  // Good for one call: the optional stays engaged but holds a moved-from sender afterwards.
  Sender<SpellRequest> sender() { return std::move(*sender_); }  // the shell's, from now on

 private:
  std::optional<Sender<SpellRequest>> sender_;
  std::thread thread_;
};

std::shared_ptr<Shell> shell_with_worker(Sender<SpellRequest> worker, ShellState state, std::string settings_path) {
  auto shell = std::make_shared<Shell>(ShellInit{.app = tvfw::testing::detached_app(),
                                                 .spell_requests = std::move(worker),
                                                 .state = std::move(state),
                                                 .settings_path = std::move(settings_path),
                                                 .unsaved_dir = "/d/unsaved",
                                                 .documents_dir = "/d",
                                                 .instance = std::nullopt,
                                                 .updated_from = std::nullopt,
                                                 .privacy_notice_seen = "1.0.1",
                                                 .chrome = {}});
  return shell;
}

// Takes what is already queued without waiting, so it suits messages sent during the preceding
// call. Calling it and dropping the result clears the queue before the next answer is read.
std::vector<std::string> received_types(FakePage& page) {
  std::vector<std::string> types;
  while (auto message = page.try_next()) types.push_back((*message)["type"]);
  return types;
}

TEST_F(SystemChecker, UsesHunspellsDictionariesInAFolderOfItsOwn) {
  auto checker = open_enchant_checker();
  ASSERT_NE(checker, nullptr);
  const auto languages = checker->languages();
  EXPECT_THAT(languages, Contains("en_US"));
  EXPECT_THAT(languages, Contains("de_DE"));
  EXPECT_EQ(enchant_provider_of(*checker, "en_US"), "hunspell");
  EXPECT_EQ(enchant_provider_of(*checker, "de_DE"), "hunspell");
  // "xx_XX" passes the check on plain names, so it is the missing dictionary that gives nullopt
  // here.
  EXPECT_EQ(enchant_provider_of(*checker, "xx_XX"), std::nullopt);
  // Enchant's word lists went to our folder, not to the user's.
  EXPECT_TRUE(std::filesystem::exists(own_folder_ + "/en_US.dic"));
  expect_home_untouched();
}

// Covers both ways the folder is refused, an unset variable and a relative path. The worker must
// still answer, using its fallback checker.
TEST_F(SystemChecker, WithoutAFolderOfItsOwnEnchantIsNotUsed) {
  for (const auto& folder : {std::optional<std::string>(), std::optional<std::string>("rel")}) {
    ScopedEnv unset("ENCHANT_CONFIG_DIR", folder);
    EXPECT_EQ(open_enchant_checker(), nullptr);
    auto [sender, receiver] = make_channel<SpellRequest>();
    std::thread worker([r = std::move(receiver)]() mutable { spell_worker(std::move(r)); });
    auto [reply, answer] = make_channel<Marks>();
    (void)sender.send(SpellConfigure{{"en-US"}, {}});
    (void)sender.send(SpellCheck{{"recieve"}, std::move(reply)});
    // One empty list for the one chunk: the misspelling goes unmarked, but the reply keeps one
    // entry per chunk.
    EXPECT_EQ(answer.recv(), Marks(1));
    { auto gone = std::move(sender); }
    // Returns only because the block above moved the sender into a local that was destroyed at
    // once.
    worker.join();
  }
  expect_home_untouched();
}

TEST_F(SystemChecker, MarksWhatNeitherLanguageKnowsAndSuggestsTheRightWord) {
  SystemWorker worker;
  ShellState state;
  state.settings.spellcheck.languages = std::vector<std::string>{"en-US", "de-DE"};
  const auto shell = shell_with_worker(worker.sender(), std::move(state), dir_.file("settings.json"));
  // Has to come before the first check: the worker starts with no languages, and would answer with
  // no marks.
  configure_spell_worker(*shell, *lock(shell->state));
  EXPECT_THAT(spell_supported_languages(*shell), ::testing::IsSupersetOf({"de-DE", "en-US"}));

  const auto page = std::make_shared<FakePage>();
  testing::load_page(shell->editor, page);
  (void)received_types(*page);
  // Words such as "Wohnung" are good in German only and "don't" is good in English, so neither is
  // reported. "2026" has no letter and is no word. That leaves "recieve", after the four units of
  // "Ich ", giving start 4 and length 7.
  const std::string text = "Ich recieve die Wohnung in der Stra\u00dfe, don't I? 2026";
  check_spelling_job(*shell, current_page_load(shell->editor), SpellMessage{"r1", {{"c1", text}}});
  suggest_job(*shell, current_page_load(shell->editor), SpellSuggestMessage{"s1", "recieve"});
  const auto result = page->next();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ((*result)["results"], Json::parse(R"([{"id":"c1","errors":[{"start":4,"length":7}]}])"));
  const auto suggestions = page->next();
  ASSERT_TRUE(suggestions.has_value());
  EXPECT_THAT((*suggestions)["suggestions"].get<std::vector<std::string>>(), Contains("receive"));
  // The limit is shared by both languages, not granted to each.
  EXPECT_LE((*suggestions)["suggestions"].size(), max_spell_suggestions);
  expect_home_untouched();
}

TEST_F(SystemChecker, AnAddedWordIsSavedAndNoLongerMarked) {
  SystemWorker worker;
  ShellState state;
  state.settings.spellcheck.languages = std::vector<std::string>{"en-US"};
  const std::string settings_path = dir_.file("settings.json");
  const auto shell = shell_with_worker(worker.sender(), std::move(state), settings_path);
  configure_spell_worker(*shell, *lock(shell->state));
  auto [signals, signal_receiver] = make_channel<Signal>();
  *lock_signal_sender(shell->settings_signal) = std::move(signals);
  // The saver runs beside the test as it blocks on its channel. The lambda's own copy of the shell
  // pointer keeps the shell alive for the thread.
  std::thread saver([shell, r = std::move(signal_receiver)]() mutable { settings_saver_thread(shell, std::move(r)); });

  const auto page = std::make_shared<FakePage>();
  testing::load_page(shell->editor, page);
  (void)received_types(*page);
  const auto marks_of_word = [&] {
    check_spelling_job(*shell, current_page_load(shell->editor), SpellMessage{"r1", {{"c1", "Tessaravine"}}});
    const auto result = page->next();
    // A missing answer becomes a JSON string, which fails the comparison instead of reading an
    // empty optional.
    return result ? (*result)["results"][0]["errors"] : Json("no answer");
  };
  EXPECT_EQ(marks_of_word(), Json::parse(R"([{"start":0,"length":11}])"));

  // The spaces around the word are deliberate: the check below and the saved list both expect it
  // without them.
  handle_page_message(shell, Json{{"type", "spellAdd"}, {"word", " Tessaravine "}});
  EXPECT_EQ(received_types(*page), (std::vector<std::string>{"spellChanged", "settingsChanged"}));
  EXPECT_EQ(marks_of_word(), Json::array());
  // Adding a word that is already in the list must send the page no messages.
  handle_page_message(shell, Json{{"type", "spellAdd"}, {"word", "Tessaravine"}});
  EXPECT_EQ(received_types(*page), std::vector<std::string>{});

  // The saver writes once the changes have been quiet for a while; its end writes what waits.
  *lock_signal_sender(shell->settings_signal) = std::nullopt;
  saver.join();
  // Read after the join, when the saver can no longer be writing the file.
  const auto saved = load_settings(settings_path);
  EXPECT_EQ(saved.settings.spellcheck.words, std::vector<std::string>{"Tessaravine"});
  expect_home_untouched();
}

}  // namespace
}  // namespace tv::app
