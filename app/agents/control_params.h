#pragma once
// The parameter readers that the control methods share (a member of the wrong JSON type counts
// as absent unless a reader says otherwise). The page's shell calls that run control method
// bodies read their parameters with these too.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/shell.h"
#include "core/base/control_error.h"
#include "core/base/strict_json.h"

namespace tv::app {

// The member `mode`: none when absent or null, else one of the three view modes; any other value
// is refused with its text (a string) or its compact JSON.
[[nodiscard]] std::expected<std::optional<std::string>, ControlError> view_mode_param(const Json& params);

// `tabId`, a string that names an open tab (looked up under the main lock, released on return).
[[nodiscard]] std::expected<std::string, ControlError> tab_id_param(Shell& shell, const Json& params);

// `tab_id_param` when `tabId` is a string, else the active tab.
[[nodiscard]] std::expected<std::string, ControlError> tab_id_or_active_param(Shell& shell, const Json& params);

// The boolean under `name`; none when absent or no boolean.
[[nodiscard]] std::optional<bool> boolean_member(const Json& params, std::string_view name);

// What `focus` and `front` ask of a method that shows a tab. Front: the main window comes to the
// front after the method's work, which shows the tab too.
struct FocusParams {
  bool focus = false;
  bool front = false;
};
[[nodiscard]] FocusParams focus_params(const Json& params);

}  // namespace tv::app
