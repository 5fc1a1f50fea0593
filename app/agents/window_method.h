#pragma once
// The control method `window`: one of the five window actions on the main window.

#include <expected>

#include "app/shell/shell.h"
#include "core/base/control_error.h"
#include "core/base/strict_json.h"

namespace tv::app {

// {ok: true}, or the framework's refusal as the message (no code).
[[nodiscard]] std::expected<Json, ControlError> control_window(Shell& shell, const Json& params);

}  // namespace tv::app
