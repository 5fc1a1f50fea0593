/*
 * Runs the agents' calls on the settings. The theme and the column width are checked here, stored
 * under the state lock and answered from what is stored, so the caller sees the value in force.
 * Reading the settings and the general update are handed on whole to the shared settings code.
 */
#include "app/agents/settings_methods.h"

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/settings/settings_update.h"
#include "app/window/appearance.h"
#include "core/settings/settings.h"

namespace tv::app {

namespace {

std::unexpected<ControlError> refuse(std::string message) {
  return std::unexpected(control_error(ErrorCode::None, std::move(message)));
}

// The type test has to come first: `get_ref` throws on a value that is no string.
template <std::size_t N>
bool is_one_of(const Json& value, const std::array<std::string_view, N>& words) {
  return value.is_string() && std::ranges::find(words, value.get_ref<const std::string&>()) != words.end();
}

}  // namespace

// Presence alone decides whether a member is checked, so `mode: null` is refused and not taken as
// absent.
std::expected<Json, ControlError> control_set_theme(Shell& shell, const Json& params) {
  const auto mode = params.find("mode");
  const auto name = params.find("name");
  const bool has_mode = mode != params.end();
  const bool has_name = name != params.end();
  if (has_mode && !is_one_of(*mode, theme_modes)) return refuse("Parameter mode must be system, light, or dark.");
  // Both members are checked before either is stored. A good mode with a bad name therefore
  // changes nothing.
  if (has_name && !is_one_of(*name, theme_names)) {
    return refuse(fmt::format("Parameter name must be one of {}.", fmt::join(theme_names, ", ")));
  }
  if (!has_mode && !has_name)
    return refuse("Give mode (system, light, dark), name (blatt, papier, moos, tinte), or both.");
  // One lock spans storing, broadcasting and reading back, so the answer and the broadcast belong
  // to the same change.
  auto state = lock(shell.state);
  if (has_mode) state->settings.theme = mode->get<std::string>();
  if (has_name) state->settings.theme_name = name->get<std::string>();
  broadcast_theme(shell, *state);
  Json result = Json::object();
  result["mode"] = state->settings.theme;
  result["name"] = state->settings.theme_name;
  return result;
}

std::expected<Json, ControlError> control_set_content_width(Shell& shell, const Json& params) {
  const auto width = params.find("width");
  // Absent and null differ here: null is a real value, full width, so leaving the member out is an
  // error.
  if (width == params.end()) return refuse("Parameter width is required. Use null for full width.");
  if (!width->is_null() && !width->is_number()) return refuse("Parameter width must be a number or null.");
  const std::optional<double> given = width->is_null() ? std::nullopt : std::optional<double>(width->get<double>());
  auto state = lock(shell.state);
  store_content_width(shell, *state, given, false);
  // Read back after storing, and valid only while `state` holds the lock. No stored width is
  // answered as null.
  const auto& stored = state->settings.content_width;
  return Json{{"width", stored ? Json(*stored) : Json(nullptr)}};
}

std::expected<Json, ControlError> control_get_settings(Shell& shell, const Json&) {
  return current_settings_json(shell);
}

// The `false` marks the change as not made by the user.
std::expected<Json, ControlError> control_update_settings(Shell& shell, const Json& params) {
  return apply_settings_update(shell, params, false);
}

}  // namespace tv::app
