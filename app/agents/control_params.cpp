/*
 * Reads parameters that control methods share out of the request's JSON and words the errors for
 * missing or wrong ones. The tab id readers also check the shell's state, but hold its lock for
 * one statement only, so a tab can be closed again before the caller uses its id. The boolean
 * readers refuse nothing.
 */
#include "app/agents/control_params.h"

#include <fmt/format.h>

#include "core/documents/tab.h"
#include "core/settings/file_kinds.h"

namespace tv::app {

std::expected<std::optional<std::string>, ControlError> view_mode_param(const Json& params) {
  const auto found = params.find("mode");
  if (found == params.end() || found->is_null()) return std::nullopt;
  // A value that is not a string is quoted as JSON text, so the number 7 is refused as "7". dump
  // throws on bytes that are not UTF-8.
  const std::string given = found->is_string() ? found->get<std::string>() : found->dump();
  if (given != view_mode_markdown && given != view_mode_plain && given != view_mode_table) {
    return std::unexpected(
        control_error(ErrorCode::None, fmt::format("Unknown view mode \"{}\". Use markdown, plain, or table.", given)));
  }
  return given;
}

std::expected<std::string, ControlError> tab_id_param(Shell& shell, const Json& params) {
  const auto found = params.find("tabId");
  if (found == params.end() || !found->is_string()) {
    return std::unexpected(control_error(ErrorCode::None, "Parameter tabId is required."));
  }
  std::string id = found->get<std::string>();
  if (!find_tab(lock(shell.state)->tabs.tabs, id)) {
    return std::unexpected(control_error(ErrorCode::NoSuchTab, fmt::format("No tab with id \"{}\".", id)));
  }
  return id;
}

std::expected<std::string, ControlError> tab_id_or_active_param(Shell& shell, const Json& params) {
  const auto found = params.find("tabId");
  // A tabId that is not a string counts as not given and means the focused tab; an unknown string
  // is an error.
  if (found != params.end() && found->is_string()) return tab_id_param(shell, params);
  auto active = lock(shell.state)->tabs.active;
  if (!active) return std::unexpected(control_error(ErrorCode::NoSuchTab, "No tab is open."));
  return std::move(*active);
}

std::optional<bool> boolean_member(const Json& params, std::string_view name) {
  const auto found = params.find(name);
  // A wrong type, such as "true" in quotes, reads as absent.
  if (found == params.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

FocusParams focus_params(const Json& params) {
  // front includes focus, even when the request says focus false.
  if (boolean_member(params, "front") == true) return {.focus = true, .front = true};
  return {.focus = boolean_member(params, "focus").value_or(false), .front = false};
}

}  // namespace tv::app
