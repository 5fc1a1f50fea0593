#pragma once
// The system's spell checker: Enchant with hunspell's dictionaries.
//
// Enchant makes empty word-list files (`<language>.dic`, `<language>.exc`) in its user folder
// whenever a dictionary is opened. The program gives it a folder of its own under the cache
// folder, so that the user's Enchant folder is never touched; personal and ignored words are
// kept by the worker, never given to Enchant.

#include <memory>
#include <optional>
#include <string>

#include "app/spell/spell.h"

namespace tv::app {

// Enchant's folder for this program: "enchant" in the program's cache folder; none without a
// home folder.
[[nodiscard]] std::optional<std::string> enchant_config_folder();

// Points Enchant at `enchant_config_folder` (ENCHANT_CONFIG_DIR). Changes the environment, so it
// runs at start, before any thread.
void use_own_enchant_folder();

// A checker on a broker of its own, for the calling thread only. Every language that hunspell
// has is checked by hunspell: other providers (aspell) come first for some languages in the
// system's own order. None when ENCHANT_CONFIG_DIR names no folder of ours (Enchant would use
// the user's) or Enchant cannot start.
[[nodiscard]] std::unique_ptr<SpellChecker> open_enchant_checker();

// The name of the provider behind a language's dictionary ("hunspell"), for the tests; none
// when the checker has no such dictionary.
[[nodiscard]] std::optional<std::string> enchant_provider_of(SpellChecker& checker, const std::string& language);

}  // namespace tv::app
