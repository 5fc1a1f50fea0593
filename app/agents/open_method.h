#pragma once
// The control method `open`: the files of a second start and of agents, each in a tab, perhaps
// placed beside an open tab, perhaps made first.

#include <expected>

#include "app/shell/shell.h"
#include "core/base/control_error.h"
#include "core/base/strict_json.h"

namespace tv::app {

// Every path is checked before the first opens; then they open in order, and the first failure
// ends the method (the tabs opened before it stay). The result {tabs: [descriptor...]}.
[[nodiscard]] std::expected<Json, ControlError> control_open(Shell& shell, const Json& params);

}  // namespace tv::app
