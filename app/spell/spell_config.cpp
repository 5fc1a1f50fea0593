/*
 * Decides which languages the spell worker checks and hands them over in one message with the
 * personal words. A list stored in the settings wins over the one picked from the system, and a
 * changed setting and a fresh pick end in the same send. The language thread waits for the
 * worker's list before it takes the state lock, then stores and compares under that lock.
 */
#include "app/spell/spell_config.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "app/settings/settings_messages.h"
#include "app/spell/spell_jobs.h"
#include "app/start/system_language.h"
#include "core/base/ascii.h"
#include "core/base/sync.h"

namespace tv::app {

namespace {

std::string_view primary_subtag(std::string_view tag) {
  // Without a hyphen `find` gives npos, and `substr` then keeps the whole tag.
  return tag.substr(0, tag.find('-'));
}

// The full tag is tried over the whole list before the primary subtag, so list order decides only
// when both fail: {"de-AT", "de-CH"} gives "de-AT" for "de-LU".
std::optional<std::string> serving_language(const std::vector<std::string>& supported, std::string_view wanted) {
  const std::string_view primary = primary_subtag(wanted);
  for (std::string_view candidate : {wanted, primary}) {
    for (const std::string& tag : supported) {
      if (eq_ignore_ascii_case(tag, candidate)) return tag;
    }
  }
  for (const std::string& tag : supported) {
    if (eq_ignore_ascii_case(primary_subtag(tag), primary)) return tag;
  }
  return std::nullopt;
}

const std::vector<std::string>& effective_spell_languages(const ShellState& state) {
  const auto& stored = state.settings.spellcheck.languages;
  // A stored but empty list counts as set: no system language takes its place.
  return stored ? *stored : state.system_spell_languages;
}

}  // namespace

void configure_spell_worker(Shell& shell, const ShellState& state) {
  SpellConfigure configure{.languages = effective_spell_languages(state), .words = state.settings.spellcheck.words};
  // A worker that is gone has nobody to configure.
  (void)shell.spell_requests.send(std::move(configure));
}

void spell_settings_changed(Shell& shell, ShellState& state) {
  configure_spell_worker(shell, state);
  send_to_page(shell.editor, Json{{"type", "spellChanged"}});
  send_to_page(shell.editor, settings_changed_message(shell, state));
  schedule_settings_save(shell);
}

std::vector<std::string> pick_spell_languages(const std::vector<std::string>& supported,
                                              const std::vector<std::string>& preferred) {
  std::vector<std::string> picked;
  for (const std::string& wanted : preferred) {
    auto tag = serving_language(supported, wanted);
    if (!tag) continue;
    // Two wishes can lead to one tag: "de-DE" and "de-AT" both give "de" when no closer tag is
    // supported.
    const bool known = std::ranges::any_of(picked, [&](const std::string& p) { return eq_ignore_ascii_case(p, *tag); });
    if (!known) picked.push_back(std::move(*tag));
  }
  if (picked.empty()) {
    // Exactly the checker's "en-US": a fallback, not a match for anything the user asked for.
    if (std::ranges::find(supported, "en-US") != supported.end()) picked.emplace_back("en-US");
  }
  return picked;
}

void spell_languages_thread(std::shared_ptr<Shell> shell) {
  const std::vector<std::string> supported = spell_supported_languages(*shell);
  std::vector<std::string> picked = pick_spell_languages(supported, preferred_languages());
  auto state = lock(shell->state);
  // This must be a copy, for the function returns a reference that may point into the list
  // replaced on the next line.
  const std::vector<std::string> before = effective_spell_languages(*state);
  state->system_spell_languages = std::move(picked);
  // A stored list hides the new pick, so nothing changes for the page and no save is needed.
  if (effective_spell_languages(*state) == before) {
    configure_spell_worker(*shell, *state);
  } else {
    spell_settings_changed(*shell, *state);
  }
}

}  // namespace tv::app
