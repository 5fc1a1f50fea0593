#pragma once
// The spell worker: one thread owns the system spell checker and serves requests one at a time
// through a channel, so that no other thread ever calls the checker.

#include <cstddef>
#include <string>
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

// The body of the thread `tessaravine-spell`: serves requests until every sender is gone.
void spell_worker(Receiver<SpellRequest> requests);

}  // namespace tv::app
