#pragma once
// Every change of settings given as a partial settings object, from the page (the user) or
// from an agent, goes through `apply_settings_update`: first every key and value is checked and
// nothing changes on a refusal, then the accepted values are applied group by group under the
// main lock, the page hears of each change and the settings file is saved.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/shell.h"
#include "core/base/control_error.h"
#include "core/base/strict_json.h"
#include "core/documents/network_volume.h"

namespace tv::app {

// The checked `spellcheck` parameter; each member none when it was not given.
struct SpellcheckChange {
  std::optional<bool> enabled;
  std::optional<std::vector<std::string>> languages;  // as the system's checker writes them
  std::optional<std::vector<std::string>> words;
  friend bool operator==(const SpellcheckChange&, const SpellcheckChange&) = default;
};

// true or false (the switch alone), or an object of `enabled`, `languages` and `words`. Asking
// for languages asks the spell worker for the system's (waiting as long as it takes); a worker
// that is gone offers none, so every requested language is refused then.
[[nodiscard]] std::expected<SpellcheckChange, std::string> parse_spellcheck_param(Shell& shell, const Json& value);

// The page's own check before its settings change: a `newSheet.folder` must be a path on a
// local volume. True when `params` holds one that is not (also a folder that is no text).
[[nodiscard]] bool new_sheet_folder_refused(const Json& params, const VolumeProbe& probe);

// What tests put into the procedure: the volume test of new-sheet folders, and work run
// between the checks and the application (as another thread would run it meanwhile).
struct SettingsUpdateSeams {
  const VolumeProbe* volumes = nullptr;  // none: the system's
  std::function<void()> between_phases;
};

// Applies `params`; `from_user` is true for the page and false for agents. The result is the
// whole settings object (`settings_json`); a refusal is an English text without a code.
// Called without any of the shell's locks.
[[nodiscard]] std::expected<Json, ControlError> apply_settings_update(Shell& shell, const Json& params, bool from_user);
[[nodiscard]] std::expected<Json, ControlError> apply_settings_update(Shell& shell, const Json& params, bool from_user,
                                                                      const SettingsUpdateSeams& seams);

// The settings object, built under the main lock.
[[nodiscard]] Json current_settings_json(Shell& shell);

}  // namespace tv::app
