#pragma once
// The page's spelling requests, each answered on a "tessaravine-work" thread of its own.

#include <cstdint>

#include "app/editor/page_messages.h"
#include "app/shell/shell.h"

namespace tv::app {

// Answers `spellResult` {reqId, results: one {id, errors} per chunk} to the page load
// `page_load` that asked.
void check_spelling_job(Shell& shell, std::uint64_t page_load, const SpellMessage& request);

// Answers `spellSuggestResult` {reqId, suggestions} to the page load `page_load` that asked.
void suggest_job(Shell& shell, std::uint64_t page_load, const SpellSuggestMessage& request);

}  // namespace tv::app
