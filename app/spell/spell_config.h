#pragma once
// Which languages the spell worker checks, and the personal word list it is given.

#include <memory>
#include <string>
#include <vector>

#include "app/shell/shell.h"

namespace tv::app {

// Sends the spell worker the languages of the settings entry `spellcheck` when they are set,
// else those picked from the system, with the personal word list. Called with the main lock
// held (`state` is the locked state); returns at once.
void configure_spell_worker(Shell& shell, const ShellState& state);

// The spell settings changed (a word added, the languages picked): configures the worker, tells
// the page to check its words again (`spellChanged`), sends it the settings (`settingsChanged`)
// and schedules a save. Called with the main lock held.
void spell_settings_changed(Shell& shell, ShellState& state);

// The checker's languages that serve the preferred ones, in the preferred order: for each, the
// supported tag equal to it, else the one equal to its primary subtag, else the first with the
// same primary subtag (all ignoring ASCII case); each tag once, written as the checker writes
// it. When none serves, the checker's "en-US" if it has one, else none.
[[nodiscard]] std::vector<std::string> pick_spell_languages(const std::vector<std::string>& supported,
                                                            const std::vector<std::string>& preferred);

// The body of "tessaravine-spell-languages": picks the spell-check languages from the system's
// preferred languages, stores them in the shell and configures the worker again; then ends.
void spell_languages_thread(std::shared_ptr<Shell> shell);

}  // namespace tv::app
