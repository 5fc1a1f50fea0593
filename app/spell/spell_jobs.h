#pragma once
// The page's spelling requests, each answered on a "tessaravine-work" thread of its own, and the
// other questions to the spell worker. Nothing here holds the main lock while the worker works.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor/page_messages.h"
#include "app/shell/shell.h"
#include "core/base/control_error.h"
#include "core/base/strict_json.h"

namespace tv::app {

// Answers `spellResult` {reqId, results: one {id, errors} per chunk} to the page load
// `page_load` that asked. Every chunk gets no errors when spell checking is off or the worker is
// gone; an answer for a page that has loaded again since is dropped, for the new page numbers
// its requests from 1 again.
void check_spelling_job(Shell& shell, std::uint64_t page_load, const SpellMessage& request);

// Answers `spellSuggestResult` {reqId, suggestions} to the page load `page_load` that asked,
// whether spell checking is on or not; no suggestions when the worker is gone.
void suggest_job(Shell& shell, std::uint64_t page_load, const SpellSuggestMessage& request);

// The tags of the languages the checker offers, sorted; none when the worker is gone.
[[nodiscard]] std::vector<std::string> spell_supported_languages(Shell& shell);

// Tells the worker to let `word` pass from now on, until the program ends.
void ignore_word(Shell& shell, std::string word);

// The shell call `spellInfo`'s result for the checker's languages `tags`:
// {supported: [{tag, name}], addHint: {kind: "none"}}, each name the language's own name in
// the user's language (the first preferred language), or the tag when it has none.
[[nodiscard]] Json spell_info(const std::vector<std::string>& tags);
// The same with the names in the language of the tag `display_language`.
[[nodiscard]] Json spell_info(const std::vector<std::string>& tags, std::string_view display_language);

// The shell call `spellInfo` {}: `spell_info` of the worker's languages. Never fails: a worker
// that is gone offers no languages.
[[nodiscard]] std::expected<Json, ControlError> spell_info_call(Shell& shell, const Json& params);

}  // namespace tv::app
