#pragma once
// The control methods `focusTab` and `setViewMode`, which the page's shell calls of the same
// names run too.

#include <expected>

#include "app/shell/shell.h"
#include "core/base/control_error.h"
#include "core/base/strict_json.h"

namespace tv::app {

// `tabId` (required) becomes the active tab, shown in its pane; {ok: true}.
[[nodiscard]] std::expected<Json, ControlError> control_focus_tab(Shell& shell, const Json& params);

// `mode` (required) for `tabId` or the active tab; {tab: its descriptor}.
[[nodiscard]] std::expected<Json, ControlError> control_set_view_mode(Shell& shell, const Json& params);

}  // namespace tv::app
