/*
 * Turns the shell's state into the JSON that the page reads. settings_json is the base:
 * settings_changed_message adds a type to it, and broadcast_settings_changed sends the result
 * after scheduling the save. settings_message and layout_message build smaller objects straight
 * from the state and need no shell. Small helpers settle how an absent or non-finite value is
 * written, so that both come out as null.
 */
#include "app/settings/settings_messages.h"

#include <cmath>

#include "app/start/version.h"
#include "core/agents/agent_permissions.h"
#include "core/base/paths.h"
#include "core/settings/colors.h"
#include "core/settings/keymap.h"

namespace tv::app {

namespace {

// JSON has no infinity or NaN: such a number goes out as null.
Json finite_or_null(double value) {
  return std::isfinite(value) ? Json(value) : Json(nullptr);
}

Json optional_finite(const std::optional<double>& value) {
  // An absent value and an infinite one both become null, so the reader cannot tell them apart;
  // 750.0 stays 750.0.
  return value ? finite_or_null(*value) : Json(nullptr);
}

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// The stored languages, else those picked from the system's preferred languages.
const std::vector<std::string>& effective_spell_languages(const ShellState& state) {
  // Presence decides, not length: a stored empty list still wins over the system's languages. The
  // result refers into `state`, so it holds only as long as the caller keeps the lock.
  const auto& stored = state.settings.spellcheck.languages;
  return stored ? *stored : state.system_spell_languages;
}

Json update_summary(Shell& shell) {
  // Copied in one statement, so the update-status lock is free again before the JSON is built.
  const UpdateStatus status = *lock(shell.update_status);
  Json update = Json::object();
  update["state"] = status.state.empty() ? "idle" : status.state;
  update["available"] = optional_text(status.version);
  return update;
}

}  // namespace

Json settings_json(Shell& shell, const ShellState& state) {
  const AppSettings& s = state.settings;
  Json spellcheck = Json::object();
  spellcheck["enabled"] = s.spellcheck.enabled;
  spellcheck["languages"] = effective_spell_languages(state);
  spellcheck["words"] = s.spellcheck.words;
  Json new_sheet = Json::object();
  new_sheet["location"] = s.new_sheet.location;
  new_sheet["folder"] = fixed_new_sheet_folder(s.new_sheet.folder, shell.documents_dir);

  Json out = Json::object();
  out["mode"] = s.theme;
  out["name"] = s.theme_name;
  out["colors"] = color_choices_to_json(s.colors);
  out["zoom"] = finite_or_null(s.zoom);
  out["spellcheck"] = std::move(spellcheck);
  // None: the user has not chosen, and the page applies its own default.
  out["showLogo"] = s.show_logo ? Json(*s.show_logo) : Json(nullptr);
  out["flashSeconds"] = s.flash_seconds;
  out["formatToolbar"] = s.format_toolbar;
  out["lineNumbers"] = s.line_numbers;
  out["wordCount"] = s.word_count;
  out["renderHtml"] = s.render_html;
  out["whatsNew"] = s.whats_new;
  out["language"] = s.language;
  out["contentWidth"] = optional_finite(s.content_width);
  out["keymap"] = keymap_entries_to_json(state.keymap.entries);
  out["newSheet"] = std::move(new_sheet);
  out["systemTitleBar"] = s.system_title_bar;
  out["updateMode"] = optional_text(s.update_mode);
  out["version"] = app_version_text();
  out["update"] = update_summary(shell);
  out["agentPermissions"] = effective_agent_permissions(s.agent_permissions);
  return out;
}

Json settings_changed_message(Shell& shell, const ShellState& state) {
  Json message = settings_json(shell, state);
  // Added after the call, so it stands last: the object keeps its members in the order they were
  // set.
  message["type"] = "settingsChanged";
  return message;
}

void broadcast_settings_changed(Shell& shell, ShellState& state) {
  schedule_settings_save(shell);
  send_to_page(shell.editor, settings_changed_message(shell, state));
}

Json settings_message(const ShellState& state) {
  const AppSettings& s = state.settings;
  Json message = Json::object();
  message["type"] = "settings";
  // A plain flag here, while settings_json has an object under the same name.
  message["spellcheck"] = s.spellcheck.enabled;
  message["colors"] = color_choices_to_json(s.colors);
  message["flashSeconds"] = s.flash_seconds;
  message["formatToolbar"] = s.format_toolbar;
  message["zoom"] = finite_or_null(s.zoom);
  return message;
}

Json layout_message(const ShellState& state) {
  Json message = Json::object();
  message["type"] = "layout";
  message["contentWidth"] = optional_finite(state.settings.content_width);
  return message;
}

}  // namespace tv::app
