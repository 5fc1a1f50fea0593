/*
 * Tests the spell worker, the choice of languages and the page's jobs against a checker with fixed
 * word lists. The worker tests run the real request loop on a thread and talk to it through a
 * channel, relying on requests being served in the order sent: a configuration is in force for the
 * check after it. The job tests put a shell between that worker and a fake page, and read what the
 * page was sent. Two tests take the worker away and expect empty answers rather than an endless
 * wait.
 */
#include "app/spell/spell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <map>
#include <set>
#include <thread>

#include "app/spell/enchant_checker.h"
#include "app/spell/spell_config.h"
#include "app/spell/spell_jobs.h"
#include "app/testing/fake_page.h"
#include "app/testing/test_shell.h"
#include "core/testing/scoped_env.h"

namespace tv::app {
namespace {

using namespace std::chrono_literals;
using Marks = std::vector<std::vector<SpellMark>>;
using testing::FakePage;
using tv::testing::ScopedEnv;

// A checker with small word lists. Its word characters follow Enchant's own rule (letters and
// digits anywhere, an apostrophe not at the end, a hyphen only inside); a language may add more.
struct FakeLanguage {
  // Compared byte for byte, so case counts.
  std::set<std::string> words;
  // Returned in this order for whatever word is asked about.
  std::vector<std::string> guesses;
  // Accepted at every place in a word, ahead of the apostrophe and hyphen rules.
  std::u32string extra_word_characters;
};

// The map is keyed by underscore names such as "en_US", while the tests configure the worker with
// hyphenated tags, so the conversion between the two is tested as well. The lookups use `at`,
// which throws for an unknown name: `has_language` has to be asked first.
class FakeChecker final : public SpellChecker {
 public:
  explicit FakeChecker(std::map<std::string, FakeLanguage> languages) : languages_(std::move(languages)) {}
  std::vector<std::string> languages() override {
    std::vector<std::string> names;
    for (const auto& [name, language] : languages_) names.push_back(name);
    return names;
  }
  bool has_language(const std::string& name) override { return languages_.contains(name); }
  bool is_word_character(const std::string& name, char32_t c, WordPlace place) override {
    // This test comes first so that German may keep a full stop even at the end, which makes
    // "Tesst." one word there.
    if (languages_.at(name).extra_word_characters.find(c) != std::u32string::npos) return true;
    if (c == U'\'') return place != WordPlace::End;
    if (c == U'-') return place == WordPlace::Middle;
    // Digits count, so "42nd" is a single word of four characters.
    return u_isUAlphabetic(static_cast<UChar32>(c)) || u_isdigit(static_cast<UChar32>(c));
  }
  bool is_correct(const std::string& name, std::string_view word) override {
    return languages_.at(name).words.contains(std::string(word));
  }
  std::vector<std::string> guesses(const std::string& name, std::string_view) override {
    return languages_.at(name).guesses;
  }

 private:
  std::map<std::string, FakeLanguage> languages_;
};

// A worker thread serving `checker` on a channel of the test's.
class RunningWorker {
 public:
  // The thread keeps a reference to `checker`, so the checker must outlive this object. The tests
  // declare it first for that reason.
  explicit RunningWorker(SpellChecker& checker) {
    auto [sender, receiver] = make_channel<SpellRequest>();
    sender_.emplace(std::move(sender));
    thread_ =
        std::thread([&checker, r = std::move(receiver)]() mutable { serve_spell_requests(checker, std::move(r)); });
  }
  ~RunningWorker() {
    // The sender has to go before the join, or the worker would wait for requests for ever. Copies
    // given out by `sender()` hold the worker open in the same way.
    sender_.reset();
    thread_.join();  // ends once every sender is gone
  }
  RunningWorker(const RunningWorker&) = delete;
  RunningWorker& operator=(const RunningWorker&) = delete;

  // A shell that is given this copy must be destroyed before the worker object. Declaring the
  // shell after the worker ensures it.
  [[nodiscard]] Sender<SpellRequest> sender() const { return *sender_; }
  // ASSERT_TRUE returns from the function it stands in, which must therefore be void. A failure
  // here leaves only `send`, and the test goes on.
  void send(SpellRequest request) const { ASSERT_TRUE(sender_->send(std::move(request))); }

  Marks check(std::vector<std::string> chunks) const {
    auto [reply, answer] = make_channel<Marks>();
    send(SpellCheck{std::move(chunks), std::move(reply)});
    // A mark far outside the chunks used here stands for a missing answer, so the comparison fails
    // instead of taking it for "no errors".
    return answer.recv().value_or(Marks{{{999, 999}}});
  }
  std::vector<std::string> suggest(std::string word) const {
    auto [reply, answer] = make_channel<std::vector<std::string>>();
    send(SpellSuggest{std::move(word), std::move(reply)});
    // No list holds this text, so a missing answer cannot pass for an empty one.
    return answer.recv().value_or(std::vector<std::string>{"no answer"});
  }
  std::vector<std::string> languages() const {
    auto [reply, answer] = make_channel<std::vector<std::string>>();
    send(SpellLanguages{std::move(reply)});
    return answer.recv().value_or(std::vector<std::string>{"no answer"});
  }

 private:
  // Optional so that the destructor can let go of the sender while the object still exists.
  std::optional<Sender<SpellRequest>> sender_;
  std::thread thread_;
};

// The lists are built to overlap. No language knows "recieve", the English and German guesses
// share "receive" and "recede", and "de" stands beside "de_DE" with only "Haus", so that a
// fallback to the primary subtag can be told from a full match.
FakeChecker english_and_german() {
  return FakeChecker({
      {"en_US",
       {.words = {"house", "receive", "don't", "the", "\u00e9t\u00e9"},
        .guesses = {"receive", "relieve", "receiver", "reverie", "recede"}}},
      // German abbreviations end in a full stop, so its words may hold one.
      {"de_DE",
       {.words = {"Haus", "die", "Wohnung"},
        .guesses = {"receive", "revidiere", "Riese", "Rezept", "Rechte", "recede", "reziprok"},
        .extra_word_characters = U"."}},
      {"de", {.words = {"Haus"}}},
  });
}

TEST(SpellWorker, ReportsAWordOnlyWhenEveryLanguageFlagsIt) {
  FakeChecker checker = english_and_german();
  RunningWorker worker(checker);
  worker.send(SpellConfigure{{"en-US", "de-DE"}, {"Tessaravine"}});
  // Sent ahead of the check, so it holds for the whole table.
  worker.send(SpellIgnore{"teh"});
  struct Case {
    std::string chunk;
    std::vector<SpellMark> marks;
  };
  // A mark is {start, length}: in "the recieve" three letters and a space come before the word, so
  // it starts at 4 and is 7 long.
  const Case cases[] = {
      {"Haus house Wohnung", {}},           // each flagged by one language only
      {"the recieve", {{4, 7}}},            // flagged by both
      {"Tesst.", {{0, 5}}},                 // German flags "Tesst.", English "Tesst": the English range
      {"\U0001F600 recieve", {{3, 7}}},     // the emoji is two UTF-16 code units
      {"\u00e9t\u00e9 recieve", {{4, 7}}},  // accented letters are one unit each
      {"'recieve' don't", {{1, 7}}},        // quotes are not part of the word, the inner apostrophe is
      {"well-recieved", {{0, 13}}},         // a hyphen inside joins the word
      {"2026 42nd", {{5, 4}}},              // digits alone are no word
      {"Tessaravine teh", {}},              // personal and ignored words
      {"tessaravine", {{0, 11}}},           // the word lists compare exactly
      {"", {}},
  };
  std::vector<std::string> chunks;
  Marks expected;
  for (const Case& c : cases) {
    chunks.push_back(c.chunk);
    expected.push_back(c.marks);
  }
  // All chunks go in one request, which also shows that the lists come back one per chunk and in
  // the order sent.
  EXPECT_EQ(worker.check(chunks), expected);
}

TEST(SpellWorker, ChecksNothingWithoutALanguageItHas) {
  FakeChecker checker = english_and_german();
  RunningWorker worker(checker);
  // Two chunks with an empty list each: the answer keeps its shape even when nothing is checked.
  const Marks nothing(2);
  EXPECT_EQ(worker.check({"recieve", "Tesst"}), nothing);  // not configured yet
  // With no language there is none to flag a word, and this must not turn into every word being
  // flagged.
  worker.send(SpellConfigure{{}, {}});
  EXPECT_EQ(worker.check({"recieve", "Tesst"}), nothing);
  // The checker has neither of these, which must come to the same as an empty list.
  worker.send(SpellConfigure{{"fr-FR", "../../etc/passwd"}, {}});
  EXPECT_EQ(worker.check({"recieve", "Tesst"}), nothing);
  // A language the checker lacks silences none of the others.
  worker.send(SpellConfigure{{"fr-FR", "en-US"}, {}});
  // English alone judges both words now, each from its first character: "recieve" is 7 long and
  // "Tesst" 5.
  EXPECT_EQ(worker.check({"recieve", "Tesst"}), (Marks{{{0, 7}}, {{0, 5}}}));
}

TEST(SpellWorker, IgnoresAWordFromTheMomentItIsToldTo) {
  FakeChecker checker = english_and_german();
  RunningWorker worker(checker);
  worker.send(SpellConfigure{{"en-US"}, {}});
  EXPECT_EQ(worker.check({"teh"}), (Marks{{{0, 3}}}));
  worker.send(SpellIgnore{"teh"});
  // Telling the worker twice must do no harm.
  worker.send(SpellIgnore{"teh"});
  worker.send(SpellConfigure{{"en-US"}, {}});  // a new configuration keeps the ignored words
  // "teh" passes, but "Teh" at 4 is still marked, for ignored words are compared with their case.
  EXPECT_EQ(worker.check({"teh Teh"}), (Marks{{{4, 3}}}));
}

TEST(SpellWorker, SuggestsAtMostEightWordsOnceEachFromAllLanguages) {
  FakeChecker checker = english_and_german();
  RunningWorker worker(checker);
  // Nothing is configured yet, so no language is asked for guesses.
  EXPECT_EQ(worker.suggest("recieve"), std::vector<std::string>{});
  worker.send(SpellConfigure{{"en-US", "de-DE"}, {}});
  // English fills the first five places. From German, "receive" is already there, and "revidiere",
  // "Riese" and "Rezept" make eight, so "Rechte" and the rest are cut off.
  EXPECT_EQ(worker.suggest("recieve"), (std::vector<std::string>{"receive", "relieve", "receiver", "reverie", "recede",
                                                                 "revidiere", "Riese", "Rezept"}));
  // The fake checker has guesses even for an empty word, so the empty answer is the worker's own
  // doing.
  EXPECT_EQ(worker.suggest(""), std::vector<std::string>{});
}

TEST(SpellWorker, ListsItsLanguagesAsSortedTags) {
  FakeChecker checker = english_and_german();
  RunningWorker worker(checker);
  // The checker names them "de", "de_DE" and "en_US"; the worker has to turn the underscores into
  // hyphens.
  EXPECT_EQ(worker.languages(), (std::vector<std::string>{"de", "de-DE", "en-US"}));
}

TEST(PickSpellLanguages, MatchesThePreferredLanguagesInOrder) {
  struct Case {
    std::vector<std::string> supported;
    std::vector<std::string> preferred;
    std::vector<std::string> picked;
  };
  // In the first row "de-CH" has no equal and falls back to "de", while "en-GB" is matched whole.
  // The result follows the preferred order, not that of the supported tags.
  const Case cases[] = {
      {{"de", "en-GB", "en-US"}, {"de-CH", "en-GB"}, {"de", "en-GB"}},
      {{"de-DE", "en-US"}, {"fr-FR"}, {"en-US"}},  // nothing matched
      {{"de-DE", "en-GB"}, {"fr-FR"}, {}},         // and no en-US to fall back on
      {{"de-DE", "en-US"}, {}, {"en-US"}},
      {{"en-gb", "en-US"}, {"EN-GB"}, {"en-gb"}},  // as the checker writes it
      {{"de-AT", "de-CH", "de"}, {"de-CH"}, {"de-CH"}},
      {{"de-AT", "de-CH", "de"}, {"de-LU"}, {"de"}},  // the primary subtag before its first match
      {{"de-AT", "de-CH"}, {"de-LU"}, {"de-AT"}},
      {{"de", "en-US"}, {"de-DE", "de-AT", "de"}, {"de"}},  // each once
  };
  for (const Case& c : cases) {
    // The rows share one line of code, so the preferred list is printed to show which of them
    // failed.
    EXPECT_EQ(pick_spell_languages(c.supported, c.preferred), c.picked) << ::testing::PrintToString(c.preferred);
  }
}

TEST(SpellInfo, NamesEachLanguageInTheUsersLanguage) {
  // The whole JSON is compared, so the entries must also keep the order of the tags given: "de"
  // stays last and is not sorted to the front.
  EXPECT_EQ(spell_info({"de-DE", "en-US", "de"}, "de-CH"), Json::parse(R"json({"supported":[
      {"tag":"de-DE","name":"Deutsch (Deutschland)"},
      {"tag":"en-US","name":"Englisch (Vereinigte Staaten)"},
      {"tag":"de","name":"Deutsch"}],"addHint":{"kind":"none"}})json"));
  // Another display language, to show that the names follow the argument.
  EXPECT_EQ(spell_info({"en-GB"}, "en")["supported"][0]["name"], "English (United Kingdom)");
  EXPECT_EQ(spell_info({}, "en"), Json::parse(R"({"supported":[],"addHint":{"kind":"none"}})"));
}

// A shell whose spell requests go to `worker`.
std::shared_ptr<Shell> shell_with_worker(Sender<SpellRequest> worker, ShellState state = {},
                                         std::string settings_path = "/d/settings.json") {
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

// Takes messages until the page has none left, so a second call sees only what has been sent
// since. The jobs run on the test's own thread and have sent their answers by the time they
// return.
std::vector<Json> received(FakePage& page) {
  std::vector<Json> messages;
  while (auto message = page.try_next()) messages.push_back(std::move(*message));
  return messages;
}

TEST(SpellJobs, AnswerThePageThatAskedWithTheWorkersFindings) {
  FakeChecker checker = english_and_german();
  RunningWorker worker(checker);
  ShellState state;
  state.settings.spellcheck.languages = std::vector<std::string>{"en-US"};
  const auto shell = shell_with_worker(worker.sender(), std::move(state));
  // Until this is sent the worker has no language and would mark nothing. The temporary lock lasts
  // to the end of the statement and so covers the whole call.
  configure_spell_worker(*shell, *lock(shell->state));
  const auto old_page = std::make_shared<FakePage>();
  testing::load_page(shell->editor, old_page);
  // Read before the second page loads, so that it names a load that is over by the time it is
  // used.
  const std::uint64_t old_load = current_page_load(shell->editor);
  const auto page = std::make_shared<FakePage>();
  testing::load_page(shell->editor, page);
  (void)received(*old_page);
  (void)received(*page);

  // The null id has to come back as null. "Haus" is a mistake here because only English is set.
  const SpellMessage spell{"r1", {{"c1", "the recieve"}, {Json(nullptr), "Haus"}}};
  check_spelling_job(*shell, current_page_load(shell->editor), spell);
  suggest_job(*shell, current_page_load(shell->editor), SpellSuggestMessage{"s1", "recieve"});
  EXPECT_EQ(received(*page), (std::vector<Json>{
                                 Json::parse(R"({"type":"spellResult","reqId":"r1","results":[
                                     {"id":"c1","errors":[{"start":4,"length":7}]},{"id":null,"errors":[{"start":0,"length":4}]}]})"),
                                 Json::parse(R"({"type":"spellSuggestResult","reqId":"s1",
                                     "suggestions":["receive","relieve","receiver","reverie","recede"]})"),
                             }));

  // Asked by the page before it loaded again: the new page numbers its requests from 1 too.
  check_spelling_job(*shell, old_load, spell);
  suggest_job(*shell, old_load, SpellSuggestMessage{"s1", "recieve"});
  // The late answers are dropped: they reach neither the new page nor the one that asked.
  EXPECT_EQ(received(*page), std::vector<Json>{});
  EXPECT_EQ(received(*old_page), std::vector<Json>{});

  // Switched off: no marks, but suggestions still.
  lock(shell->state)->settings.spellcheck.enabled = false;
  check_spelling_job(*shell, current_page_load(shell->editor), spell);
  suggest_job(*shell, current_page_load(shell->editor), SpellSuggestMessage{"s2", "recieve"});
  const auto off = received(*page);
  // An assertion that ends the test, for the lines below index into the list.
  ASSERT_EQ(off.size(), 2U);
  EXPECT_EQ(off[0]["results"], Json::parse(R"([{"id":"c1","errors":[]},{"id":null,"errors":[]}])"));
  EXPECT_EQ(off[1]["suggestions"].size(), 5U);
}

TEST(SpellJobs, AClosedWorkerGivesEmptyAnswers) {
  const auto shell = testing::bare_shell();  // its worker's end is gone
  const auto page = std::make_shared<FakePage>();
  testing::load_page(shell->editor, page);
  (void)received(*page);
  check_spelling_job(*shell, current_page_load(shell->editor), SpellMessage{"r1", {{"c1", "recieve"}}});
  suggest_job(*shell, current_page_load(shell->editor), SpellSuggestMessage{"s1", "recieve"});
  EXPECT_EQ(received(*page),
            (std::vector<Json>{
                Json::parse(R"({"type":"spellResult","reqId":"r1","results":[{"id":"c1","errors":[]}]})"),
                Json::parse(R"({"type":"spellSuggestResult","reqId":"s1","suggestions":[]})"),
            }));
  EXPECT_EQ(spell_supported_languages(*shell), std::vector<std::string>{});
  // With no tags there is nothing to name, so the result does not depend on the language of the
  // machine that runs the test.
  EXPECT_EQ(spell_info_call(*shell, Json::object()), spell_info({}, "en"));
  ignore_word(*shell, "teh");  // dropped
}

TEST(SpellJobs, AWorkerThatEndsWithARequestUnansweredGivesEmptyAnswers) {
  auto [sender, receiver] = make_channel<SpellRequest>();
  const auto shell = shell_with_worker(std::move(sender));
  std::thread quitting([r = std::move(receiver)]() mutable {
    (void)r.recv();  // taken, never answered, dropped with the worker
  });
  // Here the send succeeds, unlike with a closed worker. The wait ends only because the reply's
  // sender is destroyed along with the request.
  EXPECT_EQ(spell_supported_languages(*shell), std::vector<std::string>{});
  quitting.join();
}

TEST(SpellLanguagesThread, PicksFromTheSystemAndTellsThePageWhenTheLanguagesChange) {
  // These three variables come before LANG when the message language is looked up, so they have to
  // be out of the way for "de_CH.UTF-8" to decide.
  ScopedEnv language("LANGUAGE", std::nullopt);
  ScopedEnv all("LC_ALL", std::nullopt);
  ScopedEnv messages("LC_MESSAGES", std::nullopt);
  ScopedEnv lang("LANG", "de_CH.UTF-8");
  struct Case {
    std::optional<std::vector<std::string>> stored;
    std::vector<std::string> sent;
    Marks marks;  // of "Haus Tesst" afterwards
  };
  // In "Haus Tesst" the words start at 0 and 5. The picked "de" knows "Haus", so only the second
  // is marked; the stored "en-US" knows neither.
  const Case cases[] = {
      // None stored: the picked languages take effect, and the page hears of it.
      {std::nullopt, {"spellChanged", "settingsChanged"}, {{{5, 5}}}},
      // Stored ones stay in effect; the worker is only configured again.
      {std::vector<std::string>{"en-US"}, {}, {{{0, 4}, {5, 5}}}},
  };
  for (const Case& c : cases) {
    // Each row gets its own worker, so no configuration is left over from the row before.
    FakeChecker checker = english_and_german();
    RunningWorker worker(checker);
    ShellState state;
    state.settings.spellcheck.languages = c.stored;
    const auto shell = shell_with_worker(worker.sender(), std::move(state));
    const auto page = std::make_shared<FakePage>();
    testing::load_page(shell->editor, page);
    (void)received(*page);
    // Called directly instead of on a thread, so everything it sends has been sent when it
    // returns.
    spell_languages_thread(shell);
    // The checker has no "de-CH", so the primary subtag "de" is picked. It is kept in the state
    // even when a stored list hides it.
    EXPECT_EQ(lock(shell->state)->system_spell_languages, std::vector<std::string>{"de"});
    std::vector<std::string> sent;
    for (const Json& message : received(*page)) sent.push_back(message["type"]);
    EXPECT_EQ(sent, c.sent);
    // This check follows the configuration sent above, so its marks show which languages really
    // reached the worker.
    EXPECT_EQ(worker.check({"Haus Tesst"}), c.marks);
  }
}

}  // namespace
}  // namespace tv::app
