#pragma once
// The control methods on the settings: the theme, the text column width, reading the settings
// and changing them. The page's shell calls `setTheme` and `setContentWidth` run these bodies.

#include <expected>

#include "app/shell/shell.h"
#include "core/base/control_error.h"
#include "core/base/strict_json.h"

namespace tv::app {

// `mode` and `name`, at least one: {mode, name} as stored.
[[nodiscard]] std::expected<Json, ControlError> control_set_theme(Shell& shell, const Json& params);

// `width` (required: a number, or null for full width): {width} as stored.
[[nodiscard]] std::expected<Json, ControlError> control_set_content_width(Shell& shell, const Json& params);

// The settings object.
[[nodiscard]] std::expected<Json, ControlError> control_get_settings(Shell& shell, const Json& params);

// An agent's partial settings object, checked and applied as the settings update does for
// someone who is not the user: the whole settings object.
[[nodiscard]] std::expected<Json, ControlError> control_update_settings(Shell& shell, const Json& params);

}  // namespace tv::app
