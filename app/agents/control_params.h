#pragma once
// The parameter readers that the control methods share (a member of the wrong JSON type counts
// as absent unless a reader says otherwise). The page's shell calls that run control method
// bodies read their parameters with these too.

#include <expected>
#include <optional>
#include <string>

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

}  // namespace tv::app
