#include "app/spell/spell_config.h"

namespace tv::app {

void configure_spell_worker(Shell& shell, const ShellState& state) {
  const SpellcheckSettings& spellcheck = state.settings.spellcheck;
  SpellConfigure configure{.languages = spellcheck.languages.value_or(state.system_spell_languages),
                           .words = spellcheck.words};
  // A worker that is gone has nobody to configure.
  (void)shell.spell_requests.send(std::move(configure));
}

void spell_languages_thread(std::shared_ptr<Shell> shell) {
  // The system checker offers no languages yet, so there is nothing to pick from; the worker
  // keeps the configuration it was given at start.
  (void)shell;
}

}  // namespace tv::app
