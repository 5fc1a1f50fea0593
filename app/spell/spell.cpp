#include "app/spell/spell.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>

#include "app/spell/enchant_checker.h"
#include "core/base/log.h"
#include "core/base/unicode.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::spell";

// Covers the typewriter and the typographic form, so that both are trimmed from the ends of a word
// alike.
bool is_apostrophe(char32_t c) {
  return c == U'\'' || c == U'\u2019';
}

// Characters above U+FFFF take a surrogate pair in UTF-16: U+1F600 counts as 2, "ß" as 1.
std::size_t utf16_units(char32_t c) {
  return c >= 0x10000 ? 2 : 1;
}

// The checker's names use "_" where the page's tags use "-".
std::string checker_name(std::string_view tag) {
  std::string name(tag);
  std::ranges::replace(name, '-', '_');
  return name;
}

std::string tag_of(std::string_view name) {
  std::string tag(name);
  std::ranges::replace(tag, '_', '-');
  return tag;
}

// Ranges are half-open, so touching is not overlapping: {4,7} ends before 11 and does not meet
// {11,3}, but does meet {10,3}.
bool ranges_overlap(const SpellMark& a, const SpellMark& b) {
  return a.first < b.first + b.second && b.first < a.first + a.second;
}

bool holds(const std::vector<std::string>& list, const std::string& word) {
  return std::ranges::find(list, word) != list.end();
}

// A checker that knows no language: what the worker runs on when the system's cannot be used.
class NoChecker final : public SpellChecker {
 public:
  std::vector<std::string> languages() override { return {}; }
  // This alone leaves the worker without usable languages, so checks and suggestions return empty
  // before the methods below are asked.
  bool has_language(const std::string&) override { return false; }
  bool is_word_character(const std::string&, char32_t, WordPlace) override { return false; }
  bool is_correct(const std::string&, std::string_view) override { return true; }
  std::vector<std::string> guesses(const std::string&, std::string_view) override { return {}; }
};

// The visitor for SpellRequest. Each alternative of the variant needs an overload here, or
// std::visit does not compile. The checker is held by reference and must outlive the worker.
class Worker {
 public:
  explicit Worker(SpellChecker& checker) : checker_(checker) {}

  // Replaces both lists whole, so a request must carry the complete configuration. Ignored words
  // and the remembered availability stay.
  void operator()(SpellConfigure& request) {
    languages_ = std::move(request.languages);
    personal_ = std::move(request.words);
  }

  void operator()(SpellIgnore& request) {
    if (!holds(ignored_, request.word)) ignored_.push_back(std::move(request.word));
  }

  void operator()(SpellLanguages& request) {
    std::vector<std::string> tags;
    for (const std::string& name : checker_.languages()) tags.push_back(tag_of(name));
    // Sorting comes first because unique removes only neighbouring repeats. Two names can become
    // one tag, as "en_US" and "en-US" would.
    std::ranges::sort(tags);
    const auto repeats = std::ranges::unique(tags);
    tags.erase(repeats.begin(), repeats.end());
    (void)request.reply.send(std::move(tags));
  }

  void operator()(SpellCheck& request) {
    const std::vector<std::string> names = usable_languages();
    std::vector<std::vector<SpellMark>> results;
    results.reserve(request.chunks.size());
    // An empty list is kept for a chunk without marks, so that results line up with chunks by
    // index.
    for (const std::string& chunk : request.chunks) results.push_back(check_chunk(names, chunk));
    (void)request.reply.send(std::move(results));
  }

  void operator()(SpellSuggest& request) {
    std::vector<std::string> suggestions;
    if (!request.word.empty()) {
      for (const std::string& name : usable_languages()) {
        // Stops before the next language is asked once the list is full. Languages are served in
        // configured order: if the first gives 6 new guesses, the second can add 2.
        if (suggestions.size() == max_spell_suggestions) break;
        for (std::string& guess : checker_.guesses(name, request.word)) {
          if (suggestions.size() == max_spell_suggestions) break;
          if (!holds(suggestions, guess)) suggestions.push_back(std::move(guess));
        }
      }
    }
    (void)request.reply.send(std::move(suggestions));
  }

 private:
  // The configured languages the checker has dictionaries for, by its names. A language it
  // lacks is left out rather than counted as flagging nothing: otherwise one missing dictionary
  // would silence the others, since a word is reported only when every language flags it.
  std::vector<std::string> usable_languages() {
    std::vector<std::string> names;
    for (const std::string& tag : languages_) {
      std::string name = checker_name(tag);
      auto known = availability_.find(name);
      if (known == availability_.end()) known = availability_.emplace(name, checker_.has_language(name)).first;
      // Tags that map to the same name are used once, which saves checking the text twice in one
      // language.
      if (known->second && !holds(names, name)) names.push_back(std::move(name));
    }
    return names;
  }

  std::vector<SpellMark> check_chunk(const std::vector<std::string>& names, const std::string& chunk) {
    if (chunk.empty() || names.empty()) return {};
    std::vector<std::vector<SpellWord>> per_language;
    for (const std::string& name : names) {
      std::vector<SpellWord> flagged;
      // Languages may disagree on where a word begins or ends, so each gets its own split. That is
      // why the lists are later compared by overlap, not by equal ranges.
      const auto rule = [&](char32_t c, WordPlace place) { return checker_.is_word_character(name, c, place); };
      for (SpellWord& word : find_words(chunk, rule)) {
        if (!checker_.is_correct(name, word.text)) flagged.push_back(std::move(word));
      }
      // Pushed even when empty: an empty list says this language accepts the whole chunk, which
      // clears the other languages' flags.
      per_language.push_back(std::move(flagged));
    }
    return filter_misspellings(per_language, personal_, ignored_);
  }

  SpellChecker& checker_;
  std::vector<std::string> languages_;
  std::vector<std::string> personal_;
  // Grows for the life of the worker; no request removes a word from it.
  std::vector<std::string> ignored_;
  // Whether the checker has a language, asked once per name: a dictionary is not looked for
  // again at every check.
  std::map<std::string, bool> availability_;
};

}  // namespace

std::vector<SpellWord> find_words(std::string_view text,
                                  const std::function<bool(char32_t, WordPlace)>& is_word_character) {
  struct Char {
    char32_t c;
    std::size_t byte;
    std::size_t unit;
  };
  std::vector<Char> chars;
  std::size_t unit = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t byte = pos;
    // The loop has no other step, so decoding must advance pos even for malformed input, which is
    // stood in for by U+FFFD and counted as one unit.
    const char32_t c = decode_utf8(text, pos).value_or(U'\uFFFD');
    chars.push_back({c, byte, unit});
    unit += utf16_units(c);
  }
  // Gives chars[end] a valid byte and unit offset when a word reaches the end of the text. It is
  // left out of count, so it is not tested as a character.
  chars.push_back({0, text.size(), unit});  // the end

  std::vector<SpellWord> words;
  const std::size_t count = chars.size() - 1;
  std::size_t i = 0;
  while (i < count) {
    if (!is_word_character(chars[i].c, WordPlace::Middle)) {
      ++i;
      continue;
    }
    std::size_t run_end = i;
    while (run_end < count && is_word_character(chars[run_end].c, WordPlace::Middle)) ++run_end;
    std::size_t start = i;
    // With a rule that allows apostrophes in the middle, "'don't'" is a run of 7 characters.
    // Trimming moves start to 1 and end to 6, leaving "don't" at {1,5}.
    while (start < run_end && (is_apostrophe(chars[start].c) || !is_word_character(chars[start].c, WordPlace::Start))) {
      ++start;
    }
    std::size_t end = run_end;
    while (end > start && (is_apostrophe(chars[end - 1].c) || !is_word_character(chars[end - 1].c, WordPlace::End))) {
      --end;
    }
    const bool has_letter = std::any_of(chars.begin() + static_cast<std::ptrdiff_t>(start),
                                        chars.begin() + static_cast<std::ptrdiff_t>(end),
                                        [](const Char& ch) { return u_isUAlphabetic(static_cast<UChar32>(ch.c)); });
    if (start < end && has_letter) {
      // The text is cut by bytes but the range is in UTF-16 units: "Straße" is 7 bytes long and
      // has length 6.
      words.push_back({std::string(text.substr(chars[start].byte, chars[end].byte - chars[start].byte)),
                       {chars[start].unit, chars[end].unit - chars[start].unit}});
    }
    // Continues after the whole run, so trimmed characters are not looked at again. The run holds
    // at least the character at i, so the loop moves forward.
    i = run_end;
  }
  return words;
}

std::vector<SpellMark> filter_misspellings(const std::vector<std::vector<SpellWord>>& per_language,
                                           const std::vector<std::string>& personal,
                                           const std::vector<std::string>& ignored) {
  std::vector<SpellMark> kept;
  if (per_language.empty()) return kept;
  for (const SpellWord& word : per_language.front()) {
    // With a single language there are no others to ask, and all_of over nothing is true, so its
    // flags go straight to the word lists.
    const bool all_flag = std::all_of(per_language.begin() + 1, per_language.end(), [&](const auto& other) {
      return std::ranges::any_of(other, [&](const SpellWord& o) { return ranges_overlap(word.range, o.range); });
    });
    if (all_flag && !holds(personal, word.text) && !holds(ignored, word.text)) kept.push_back(word.range);
  }
  return kept;
}

void serve_spell_requests(SpellChecker& checker, Receiver<SpellRequest> requests) {
  // One worker serves the whole loop, since its configuration and ignored words must last from
  // request to request.
  Worker worker(checker);
  while (auto request = requests.recv()) std::visit(worker, *request);
}

void spell_worker(Receiver<SpellRequest> requests) {
  // Opened here, on the serving thread, because a checker is for the thread that opens it. This
  // local also outlives the worker that refers to it.
  std::unique_ptr<SpellChecker> checker = open_enchant_checker();
  if (!checker) {
    log::warn(log_target, "Spell checking is off: Enchant has no folder of the program's own to work in.");
    checker = std::make_unique<NoChecker>();
  }
  serve_spell_requests(*checker, std::move(requests));
}

}  // namespace tv::app
