#pragma once
// Which languages the spell worker checks, and the personal word list it is given.

#include <memory>

#include "app/shell/shell.h"

namespace tv::app {

// Sends the spell worker the languages of the settings entry `spellcheck` when they are set,
// else those picked from the system, with the personal word list. Called with the main lock
// held (`state` is the locked state); returns at once.
void configure_spell_worker(Shell& shell, const ShellState& state);

// The body of "tessaravine-spell-languages": picks the spell-check languages from the system's
// preferred languages, stores them in the shell and configures the worker again; then ends.
void spell_languages_thread(std::shared_ptr<Shell> shell);

}  // namespace tv::app
