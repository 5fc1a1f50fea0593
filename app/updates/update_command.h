#pragma once
// The page's shell call `updateCommand` {action}: "check", "download" or "restart".

#include <expected>
#include <memory>

#include "app/shell/shell.h"
#include "core/base/control_error.h"
#include "core/base/strict_json.h"

namespace tv::app {

// {"ok": true} once the job or the install thread has started; a refusal (translated, no code)
// changes nothing.
[[nodiscard]] std::expected<Json, ControlError> update_command(const std::shared_ptr<Shell>& shell, const Json& params);

}  // namespace tv::app
