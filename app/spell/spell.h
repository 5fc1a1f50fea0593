#pragma once
// The spell worker: one thread owns the system spell checker and serves requests one at a time
// through a channel, so that no other thread ever calls the checker.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/channel.h"

namespace tv::app {

// A misspelled word in a chunk: start and length in UTF-16 code units.
using SpellMark = std::pair<std::size_t, std::size_t>;

struct SpellConfigure {
  std::vector<std::string> languages;  // tags with "-", such as "en-US"
  std::vector<std::string> words;      // the personal word list
};
struct SpellIgnore {
  std::string word;
};
struct SpellLanguages {
  Sender<std::vector<std::string>> reply;  // the tags the checker offers
};
struct SpellCheck {
  std::vector<std::string> chunks;
  Sender<std::vector<std::vector<SpellMark>>> reply;  // per chunk
};
struct SpellSuggest {
  std::string word;
  Sender<std::vector<std::string>> reply;
};

using SpellRequest = std::variant<SpellConfigure, SpellIgnore, SpellLanguages, SpellCheck, SpellSuggest>;

// The most suggestions one word gets, over all languages.
inline constexpr std::size_t max_spell_suggestions = 8;

// Where a character stands in a word, as the checker's word-character rule asks.
enum class WordPlace { Start = 0, Middle = 1, End = 2 };

// What the worker needs of a spell checker. Languages go by the checker's own names ("en_US");
// a checker is used by the worker's thread only.
class SpellChecker {
 public:
  virtual ~SpellChecker() = default;
  // The names of the languages it has dictionaries for, in any order.
  [[nodiscard]] virtual std::vector<std::string> languages() = 0;
  // Whether it can check `language` at all.
  [[nodiscard]] virtual bool has_language(const std::string& language) = 0;
  [[nodiscard]] virtual bool is_word_character(const std::string& language, char32_t c, WordPlace place) = 0;
  // Whether `word` (UTF-8) is spelled right in `language`.
  [[nodiscard]] virtual bool is_correct(const std::string& language, std::string_view word) = 0;
  [[nodiscard]] virtual std::vector<std::string> guesses(const std::string& language, std::string_view word) = 0;
};

// A word of a text: its bytes and its place in UTF-16 code units.
struct SpellWord {
  std::string text;
  SpellMark range;
  friend bool operator==(const SpellWord&, const SpellWord&) = default;
};

// The words of `text` by a checker's word-character rule: runs of characters allowed inside a
// word, cut at their ends to characters allowed there. Apostrophes are kept only inside a word
// (a quoted word is the word), and a run without a letter (a number) is no word.
[[nodiscard]] std::vector<SpellWord> find_words(std::string_view text,
                                                const std::function<bool(char32_t, WordPlace)>& is_word_character);

// The misspellings to report: those of the first language that every other language flags too
// (an overlapping range) and that are neither personal nor ignored words (exact compares).
// `per_language` holds one list per language, in the languages' order.
[[nodiscard]] std::vector<SpellMark> filter_misspellings(const std::vector<std::vector<SpellWord>>& per_language,
                                                         const std::vector<std::string>& personal,
                                                         const std::vector<std::string>& ignored);

// Serves requests with `checker` until every sender is gone.
void serve_spell_requests(SpellChecker& checker, Receiver<SpellRequest> requests);

// The body of the thread `tessaravine-spell`: the system's checker (Enchant) serving requests
// until every sender is gone.
void spell_worker(Receiver<SpellRequest> requests);

}  // namespace tv::app
