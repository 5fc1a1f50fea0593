/*
 * Runs one named action on the main window and reports how it went. A missing window is refused
 * before the action is looked at, so that error wins when both are wrong.
 */
#include "app/agents/window_method.h"

#include <fmt/format.h>

#include "app/window/window_actions.h"
#include "core/control/control_protocol.h"

namespace tv::app {

std::expected<Json, ControlError> control_window(Shell& shell, const Json& params) {
  const auto window = main_window(shell.app);
  if (!window) return std::unexpected(control_error(ErrorCode::None, "The window is not open."));
  const auto action = params.find("action");
  // A missing action, one that is not a string and an unknown name all end as the same index, and
  // so share one message.
  const std::uint8_t index = action != params.end() && action->is_string()
                                 ? control_window_action_index(action->get<std::string>())
                                 : unknown_control_index;
  if (index == unknown_control_index) {
    return std::unexpected(
        control_error(ErrorCode::None, fmt::format("Parameter action must be {}.", window_action_list())));
  }
  tvfw::Result<void> done;
  // The index must match the enumerator's value. A new action needs its own case, or `done` keeps
  // its default.
  switch (static_cast<ControlWindowAction>(index)) {
    case ControlWindowAction::Show: done = window_action_show(*window); break;
    case ControlWindowAction::Activate: done = window_action_activate(shell.app, params); break;
    case ControlWindowAction::Minimize: done = window_action_minimize(*window); break;
    case ControlWindowAction::Maximize: done = window_action_maximize(*window); break;
    case ControlWindowAction::Restore: done = window_action_restore(*window); break;
  }
  if (!done) return std::unexpected(control_error(ErrorCode::None, done.error()));
  return Json{{"ok", true}};
}

}  // namespace tv::app
