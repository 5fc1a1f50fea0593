/*
 * Checks a partial settings object in full, then writes the accepted values into the live shell
 * state and tells the page what changed. apply_settings_update drives both halves: check_update
 * turns the JSON into an Accepted without touching a setting, and apply_locked_groups applies it,
 * except for two settings, under one hold of the main lock. The update mode and the title bar
 * follow, because their side effects must run with that lock released. The lock is free between
 * the halves, so a keymap that passed on a copy can still fail on the live state; the groups
 * applied before it then stay.
 */
#include "app/settings/settings_update.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/settings/settings_messages.h"
#include "app/shell/open_documents.h"
#include "app/spell/spell_config.h"
#include "app/spell/spell_jobs.h"
#include "app/start/system_language.h"
#include "app/updates/update_state.h"
#include "app/window/appearance.h"
#include "app/window/menu_bar.h"
#include "core/agents/agent_tables.h"
#include "core/base/ascii.h"
#include "core/base/json_read.h"
#include "core/base/unicode.h"
#include "core/documents/guard.h"
#include "core/i18n/translations.h"
#include "core/settings/colors.h"
#include "core/settings/keymap.h"
#include "core/settings/settings.h"
#include "core/settings/settings_checks.h"

namespace tv::app {

namespace {

constexpr std::string_view new_sheets_local_key = "native.web.new_sheets_can_only_be";

std::unexpected<std::string> refuse(std::string message) {
  return std::unexpected(std::move(message));
}

template <std::size_t N>
bool is_one_of(const Json& value, const std::array<std::string_view, N>& words) {
  // The type test must come first, because get_ref throws on a value that is not a string. Null
  // therefore fails like a number does.
  return value.is_string() && std::ranges::find(words, value.get_ref<const std::string&>()) != words.end();
}

// The values that passed the checks, held for the application; none where the key was absent.
struct Accepted {
  std::optional<std::string> update_mode;
  std::optional<bool> system_title_bar;
  std::optional<std::string> mode;
  std::optional<std::string> name;
  std::optional<std::vector<ColorChange>> colors;
  std::optional<double> zoom;
  std::optional<SpellcheckChange> spellcheck;
  std::optional<bool> show_logo;
  std::optional<std::string> language;
  std::optional<bool> format_toolbar;
  std::optional<bool> line_numbers;
  std::optional<bool> word_count;
  std::optional<bool> render_html;
  std::optional<bool> whats_new;
  std::optional<std::int64_t> flash_seconds;
  std::optional<std::optional<double>> content_width;  // inner none: full width
  // Holds the requested change, not the keymap the trial produced, because the live keymap may
  // differ by the time it is applied.
  std::optional<Json> keymap;
  std::optional<NewSheetChange> new_sheet;
};

std::string known_settings() {
  std::vector<std::string_view> keys;
  for (const AgentSettingSpec& row : agent_setting_table) keys.push_back(row.key);
  return fmt::format("{}", fmt::join(keys, ", "));
}

// Tells an absent key from a bad one: absent gives an empty optional and no error, while a present
// value outside words, null included, is refused with message.
std::expected<std::optional<std::string>, std::string> word_param(const Json& params, std::string_view key,
                                                                  const auto& words, std::string message) {
  const Json* value = find_member(params, key);
  if (value == nullptr) return std::nullopt;
  if (!is_one_of(*value, words)) return refuse(std::move(message));
  return value->get<std::string>();
}

// The keymap trial: the change applied to a copy of the live keymap, so that a change the
// keymap would refuse is refused before anything else changes.
std::expected<Json, std::string> keymap_param(Shell& shell, const Json& value) {
  if (!value.is_object()) {
    return refuse(R"(Parameter keymap must be an object, for example {"closeTab":"ctrl+alt+w"}.)");
  }
  for (const auto& [action, chord] : value.items()) {
    if (!chord.is_null() && !chord.is_string()) {
      return refuse(fmt::format(R"(The chord of {} must be a string such as "ctrl+w", "default", or null.)", action));
    }
  }
  // The guard is a temporary, so the main lock is held just for the copy and is free again while
  // the trial runs.
  Keymap trial = lock(shell.state)->keymap;
  if (auto applied = apply_keymap_changes(trial, value); !applied) return refuse(std::move(applied.error()));
  return value;
}

std::expected<NewSheetChange, std::string> new_sheet_param(const Json& value, const VolumeProbe& volumes) {
  auto change = parse_new_sheet_param(value);
  if (!change) return change;
  // The page refuses a folder on another machine before it gets here; an agent must not get
  // past that either.
  if (change->folder && check_local_path(volumes, *change->folder, never_permit())) {
    // The false asks for the English text, since refusals are in English whatever language the
    // interface has.
    return refuse(translate(new_sheets_local_key, false));
  }
  return change;
}

// Every check, in the order the refusals are reported; nothing changes here.
std::expected<Accepted, std::string> check_update(Shell& shell, const Json& params, bool from_user,
                                                  const VolumeProbe& volumes) {
  if (!params.is_object()) return refuse("Parameter settings must be an object.");
  // Comes before the search for unknown keys and holds for the user too, so this answer wins over
  // a misspelt key.
  if (params.contains("agentPermissions")) {
    return refuse(
        "Only the user can change what agents may do. Ask the user to open Tessaravine Settings, Agent permissions.");
  }
  // Unknown keys are refused before values are looked at: {"zoom":9,"bogus":true} reports bogus,
  // not the zoom.
  for (const auto& [key, value] : params.items()) {
    if (!find_agent_setting(key))
      return refuse(fmt::format("Unknown setting \"{}\". Known settings: {}.", key, known_settings()));
  }
  // Rows marked Always are closed to agents whatever the value, so the value is not checked first.
  // With several such keys the table's order picks the message.
  if (!from_user) {
    for (const AgentSettingSpec& row : agent_setting_table) {
      if (row.restriction == AgentSettingRestriction::Always && params.contains(row.key)) {
        return refuse(std::string(row.restriction_message));
      }
    }
  }

  Accepted accepted;
  // Moves a checked value into its slot, or hands the error on and leaves the slot empty. For
  // contentWidth the checked value is itself an optional, so null fills the outer one with an
  // empty inner one, which differs from an absent key.
  const auto take = [](auto& slot, auto checked) -> std::expected<void, std::string> {
    if (!checked) return std::unexpected(std::move(checked.error()));
    slot = std::move(*checked);
    return {};
  };
  const auto boolean = [&](std::optional<bool>& slot, std::string_view key) {
    return take(slot, optional_bool_param(params, key));
  };
  const auto present = [&](std::string_view key) { return find_member(params, key); };

  // From here step carries the first error, and once it holds one the remaining checks are
  // skipped. The report follows this order and not the object's:
  // {"flashSeconds":4,"updateMode":"weekly"} names updateMode.
  std::expected<void, std::string> step = take(
      accepted.update_mode,
      word_param(params, "updateMode", update_modes, "Parameter updateMode must be manual, notify, or automatic."));
  if (step) step = boolean(accepted.system_title_bar, "systemTitleBar");
  if (step) {
    step =
        take(accepted.mode, word_param(params, "mode", theme_modes, "Parameter mode must be system, light, or dark."));
  }
  if (step) {
    step =
        take(accepted.name, word_param(params, "name", theme_names,
                                       fmt::format("Parameter name must be one of {}.", fmt::join(theme_names, ", "))));
  }
  if (step && present("colors")) step = take(accepted.colors, parse_colors_param(*present("colors")));
  if (step && present("zoom")) step = take(accepted.zoom, parse_zoom_param(*present("zoom")));
  // May wait for the spell worker's answer; the main lock is not held here, so other threads can
  // go on.
  if (step && present("spellcheck"))
    step = take(accepted.spellcheck, parse_spellcheck_param(shell, *present("spellcheck")));
  if (step) step = boolean(accepted.show_logo, "showLogo");
  if (step) {
    step = take(accepted.language,
                word_param(params, "language", language_words, "Parameter language must be system, en, or de."));
  }
  if (step) step = boolean(accepted.format_toolbar, "formatToolbar");
  if (step) step = boolean(accepted.line_numbers, "lineNumbers");
  if (step) step = boolean(accepted.word_count, "wordCount");
  if (step) step = boolean(accepted.render_html, "renderHtml");
  if (step) step = boolean(accepted.whats_new, "whatsNew");
  if (step && present("flashSeconds")) {
    step = take(accepted.flash_seconds, parse_flash_seconds_param(*present("flashSeconds")));
  }
  if (step && present("contentWidth")) {
    step = take(accepted.content_width, parse_content_width_param(*present("contentWidth")));
  }
  if (step && present("keymap")) step = take(accepted.keymap, keymap_param(shell, *present("keymap")));
  if (step && present("newSheet")) step = take(accepted.new_sheet, new_sheet_param(*present("newSheet"), volumes));
  if (!step) return std::unexpected(std::move(step.error()));
  return accepted;
}

// First kept; the rest that equal an earlier one ignoring ASCII case are dropped.
std::vector<std::string> without_case_repeats(const std::vector<std::string>& tags) {
  std::vector<std::string> kept;
  for (const std::string& tag : tags) {
    if (std::ranges::none_of(kept, [&](const std::string& k) { return eq_ignore_ascii_case(k, tag); })) {
      kept.push_back(tag);
    }
  }
  return kept;
}

// Trims each word, then drops empty ones and exact repeats. Case counts here, unlike in the
// language list: " foo ", "foo", "Foo" becomes "foo", "Foo".
std::vector<std::string> cleaned_words(const std::vector<std::string>& words) {
  std::vector<std::string> kept;
  for (const std::string& word : words) {
    std::string trimmed(trim(word));
    if (!trimmed.empty() && std::ranges::find(kept, trimmed) == kept.end()) kept.push_back(std::move(trimmed));
  }
  return kept;
}

// Does nothing when the key was absent or the value is the stored one, so a repeated request sends
// no message. The caller holds the main lock, as stored is part of state.
void set_flag(Shell& shell, ShellState& state, bool& stored, const std::optional<bool>& given,
              bool with_settings_message) {
  if (!given || *given == stored) return;
  stored = *given;
  if (with_settings_message) send_to_page(shell.editor, settings_message(state));
  broadcast_settings_changed(shell, state);
}

// The groups that are applied under one hold of the main lock, in their order; the keymap's
// error ends the application there, the groups before it staying applied.
std::expected<void, ControlError> apply_locked_groups(Shell& shell, ShellState& state, const Accepted& a) {
  AppSettings& s = state.settings;
  // Mode and name share one broadcast, so changing both sends a single theme message.
  if ((a.mode && *a.mode != s.theme) || (a.name && *a.name != s.theme_name)) {
    if (a.mode) s.theme = *a.mode;
    if (a.name) s.theme_name = *a.name;
    broadcast_theme(shell, state);
  }
  if (a.colors) {
    // The changes go to a copy, so the comparison below sees the outcome as a whole. Clearing a
    // color that was not set leaves the copy equal and sends nothing.
    ColorChoices colors = s.colors;
    for (const auto& [element, color] : *a.colors) (void)set_color_choice(colors, element, color);
    if (colors != s.colors) {
      s.colors = std::move(colors);
      send_to_page(shell.editor, settings_message(state));
      broadcast_settings_changed(shell, state);
    }
  }
  if (a.zoom) set_zoom(shell, state, *a.zoom);
  if (a.spellcheck) {
    const SpellcheckChange& spell = *a.spellcheck;
    set_flag(shell, state, s.spellcheck.enabled, spell.enabled, true);
    if (spell.languages) {
      std::vector<std::string> languages = without_case_repeats(*spell.languages);
      // A stored none differs from a given list, even an empty one, so the first explicit list is
      // stored.
      if (!s.spellcheck.languages || *s.spellcheck.languages != languages) {
        s.spellcheck.languages = std::move(languages);
        spell_settings_changed(shell, state);
      }
    }
    if (spell.words) {
      std::vector<std::string> words = cleaned_words(*spell.words);
      if (words != s.spellcheck.words) {
        s.spellcheck.words = std::move(words);
        spell_settings_changed(shell, state);
      }
    }
  }
  // Both sides are optionals, so a stored none differs from true and from false, and the first
  // explicit choice is stored.
  if (a.show_logo && s.show_logo != a.show_logo) {
    s.show_logo = a.show_logo;
    broadcast_settings_changed(shell, state);
  }
  if (a.language && *a.language != s.language) {
    s.language = *a.language;
    const auto system_language = first_preferred_language();
    const bool german = ui_language_is_german(s.language, system_language);
    // Compares the language in effect, not the setting. Going from system to en on an English
    // system changes the setting but not the texts, so the menu bar is left alone.
    if (german != ui_language_german()) {
      set_ui_language_german(german);
      spawn_menu_bar_rebuild(shell.app, state.keymap);
    }
    broadcast_settings_changed(shell, state);
  }
  set_flag(shell, state, s.format_toolbar, a.format_toolbar, true);
  set_flag(shell, state, s.line_numbers, a.line_numbers, false);
  set_flag(shell, state, s.word_count, a.word_count, false);
  set_flag(shell, state, s.render_html, a.render_html, false);
  set_flag(shell, state, s.whats_new, a.whats_new, false);
  if (a.flash_seconds && *a.flash_seconds != s.flash_seconds) {
    s.flash_seconds = *a.flash_seconds;
    send_to_page(shell.editor, settings_message(state));
    broadcast_settings_changed(shell, state);
  }
  // Called even when the width is unchanged, because the page must hear its width again: 750 over
  // a stored 750 sends a layout message but no broadcast.
  if (a.content_width) store_content_width(shell, state, *a.content_width, false);
  if (a.keymap) {
    // The trial passed, but the keymap may have changed since.
    auto changed = apply_keymap_changes(state.keymap, *a.keymap);
    // Leaves the rest undone: the new-sheet group here, and the update mode and title bar in the
    // caller. What came before is not rolled back.
    if (!changed) return std::unexpected(control_error(ErrorCode::None, std::move(changed.error())));
    // False when the requested chords are already in force, such as "default" for an action that
    // has its default; then nothing is sent.
    if (*changed) {
      send_to_page(shell.editor, keymap_message(state.keymap));
      spawn_menu_bar_rebuild(shell.app, state.keymap);
      broadcast_settings_changed(shell, state);
    }
  }
  if (a.new_sheet) {
    // Collects both fields, so that changing location and folder together sends one broadcast.
    bool changed = false;
    if (a.new_sheet->location && *a.new_sheet->location != s.new_sheet.location) {
      s.new_sheet.location = *a.new_sheet->location;
      changed = true;
    }
    if (a.new_sheet->folder) {
      // A folder that does not normalise leaves the stored one as it is.
      if (auto folder = require_absolute_path(*a.new_sheet->folder); folder && s.new_sheet.folder != *folder) {
        // The normalised path is compared and stored, so "/tmp/a/../b" is kept as "/tmp/b" and
        // giving it again changes nothing.
        s.new_sheet.folder = std::move(*folder);
        changed = true;
      }
    }
    if (changed) broadcast_settings_changed(shell, state);
  }
  return {};
}

}  // namespace

// Looks at unknown field names first, then enabled, languages and words, and returns at the first
// fault. The words stay as given here; cleaned_words tidies them when they are applied.
std::expected<SpellcheckChange, std::string> parse_spellcheck_param(Shell& shell, const Json& value) {
  if (value.is_boolean()) return SpellcheckChange{.enabled = value.get<bool>()};
  if (!value.is_object()) {
    return refuse("Parameter spellcheck must be an object with enabled, languages, and words, or true or false.");
  }
  for (const auto& [key, member] : value.items()) {
    if (key != "enabled" && key != "languages" && key != "words") {
      return refuse(fmt::format("Unknown spellcheck field \"{}\". Use enabled, languages, and words.", key));
    }
  }
  SpellcheckChange change;
  if (const Json* enabled = find_member(value, "enabled")) {
    if (!enabled->is_boolean()) return refuse("spellcheck.enabled must be true or false.");
    change.enabled = enabled->get<bool>();
  }
  if (const Json* languages = find_member(value, "languages")) {
    auto requested = string_list_param(*languages, "spellcheck.languages");
    if (!requested) return std::unexpected(std::move(requested.error()));
    const std::vector<std::string> supported = spell_supported_languages(shell);
    std::vector<std::string> missing;
    // By reference, because a match overwrites the tag: "en-us" becomes the offered "en-US". Tags
    // without a match are gathered, so that one refusal names them together.
    for (std::string& tag : *requested) {
      const auto found = std::ranges::find_if(
          supported, [&](const std::string& offered) { return eq_ignore_ascii_case(offered, tag); });
      if (found == supported.end()) {
        missing.push_back(tag);
      } else {
        tag = *found;
      }
    }
    if (!missing.empty()) return refuse(no_spell_checker_error(missing, supported));
    change.languages = std::move(*requested);
  }
  if (const Json* words = find_member(value, "words")) {
    auto list = string_list_param(*words, "spellcheck.words");
    if (!list) return std::unexpected(std::move(list.error()));
    change.words = std::move(*list);
  }
  return change;
}

// Answers false for a missing or malformed newSheet, because this check concerns the folder alone
// and the update itself refuses a wrong shape. A folder that is present must be a string starting
// with a slash and pass the volume test.
bool new_sheet_folder_refused(const Json& params, const VolumeProbe& probe) {
  const Json* new_sheet = params.is_object() ? find_member(params, "newSheet") : nullptr;
  if (new_sheet == nullptr || !new_sheet->is_object()) return false;
  const Json* folder = find_member(*new_sheet, "folder");
  if (folder == nullptr) return false;
  // The string test guards get_ref, which throws for other types. A relative path is refused
  // without asking the probe.
  if (!folder->is_string() || !folder->get_ref<const std::string&>().starts_with('/')) return true;
  return check_local_path(probe, folder->get_ref<const std::string&>(), never_permit());
}

std::expected<Json, ControlError> apply_settings_update(Shell& shell, const Json& params, bool from_user) {
  return apply_settings_update(shell, params, from_user, {});
}

std::expected<Json, ControlError> apply_settings_update(Shell& shell, const Json& params, bool from_user,
                                                        const SettingsUpdateSeams& seams) {
  const VolumeProbe& volumes = seams.volumes != nullptr ? *seams.volumes : *system_volume_probe();
  auto accepted = check_update(shell, params, from_user, volumes);
  if (!accepted) return std::unexpected(control_error(ErrorCode::None, std::move(accepted.error())));
  // No lock is held at this point, so the work may take the main lock itself.
  if (seams.between_phases) seams.between_phases();
  const Accepted& a = *accepted;

  // Declared outside the block, because the old mode is needed after the lock is released and the
  // setting overwritten.
  std::optional<std::string> old_update_mode;
  bool update_mode_changed = false;
  {
    auto state = lock(shell.state);
    if (auto applied = apply_locked_groups(shell, *state, a); !applied)
      return std::unexpected(std::move(applied.error()));
    if (a.update_mode && state->settings.update_mode != a.update_mode) {
      old_update_mode = state->settings.update_mode;
      state->settings.update_mode = a.update_mode;
      update_mode_changed = true;
      broadcast_settings_changed(shell, *state);
    }
  }
  // The schedule's wake-up, the update status and the window's state have locks of their own,
  // and the update state message takes the main lock itself.
  if (update_mode_changed) {
    // Wakes the schedule just when checking begins: manual to notify does, and so does none to
    // automatic, but notify to automatic does not, since it was checking already.
    if (checks_for_updates(a.update_mode) && !checks_for_updates(old_update_mode)) {
      auto wake = lock_signal_sender(shell.update_signal);
      if (*wake) (void)(*wake)->send(Signal{});  // a schedule that is gone has nothing to wake
    }
    send_to_page(shell.editor, update_state_message(shell));
  }
  // The title bar gets a second, short hold of the lock. Other threads may have changed the state
  // in between, so the comparison reads the value anew.
  bool title_bar_changed = false;
  {
    auto state = lock(shell.state);
    if (a.system_title_bar && *a.system_title_bar != state->settings.system_title_bar) {
      state->settings.system_title_bar = *a.system_title_bar;
      title_bar_changed = true;
      broadcast_settings_changed(shell, *state);
    }
  }
  if (title_bar_changed) apply_title_bar_setting(shell);
  // Takes the lock again, so the answer shows the settings as they are now, including what another
  // thread changed since.
  return current_settings_json(shell);
}

Json current_settings_json(Shell& shell) {
  auto state = lock(shell.state);
  return settings_json(shell, *state);
}

}  // namespace tv::app
