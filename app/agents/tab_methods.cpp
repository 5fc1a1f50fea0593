#include "app/agents/tab_methods.h"

#include "app/agents/control_params.h"
#include "app/shell/tabs_panes.h"

namespace tv::app {

std::expected<Json, ControlError> control_focus_tab(Shell& shell, const Json& params) {
  auto id = tab_id_param(shell, params);
  if (!id) return std::unexpected(std::move(id.error()));
  activate_tab(shell, *id);
  return Json{{"ok", true}};
}

std::expected<Json, ControlError> control_set_view_mode(Shell& shell, const Json& params) {
  auto id = tab_id_or_active_param(shell, params);
  if (!id) return std::unexpected(std::move(id.error()));
  auto mode = view_mode_param(params);
  if (!mode) return std::unexpected(std::move(mode.error()));
  if (!*mode) {
    return std::unexpected(control_error(ErrorCode::None, "Parameter mode is required: markdown, plain, or table."));
  }
  auto state = lock(shell.state);
  if (auto set = set_tab_view_mode(shell, *state, *id, **mode); !set) return std::unexpected(std::move(set.error()));
  const Tab* tab = find_tab(state->tabs.tabs, *id);
  return Json{{"tab", tab_descriptor(*tab, state->tabs.active == *id)}};
}

}  // namespace tv::app
