#pragma once
// The control method `editor`: one of the agents' operations on a document, carried out by the
// page, whose answer is the method's result.

#include <chrono>
#include <expected>

#include "app/shell/shell.h"
#include "core/base/control_error.h"
#include "core/base/strict_json.h"

namespace tv::app {

// How long `editor` waits for the page to load, and then for its answer.
struct EditorWaits {
  std::chrono::seconds page_ready{15};
  std::chrono::seconds answer{10};
};

// `op` (required; the control server has refused any op it does not know), `tabId` (for
// `setText` required, for the others the active tab when absent) and `args`. Waits for the page
// with none of the shell's locks held.
[[nodiscard]] std::expected<Json, ControlError> control_editor(Shell& shell, const Json& params,
                                                               const EditorWaits& waits = {});

}  // namespace tv::app
