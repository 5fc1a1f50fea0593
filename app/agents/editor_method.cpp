/*
 * Turns an agent's `editor` call into one request to the page and returns the page's answer. The
 * checks go from quick to slow: the op, then the tab, then the wait for the page, and the first
 * that fails ends the call. The tab travels on as a copied id, so no lock has to span the waits.
 */
#include "app/agents/editor_method.h"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "app/agents/control_params.h"
#include "app/editor/editor_link.h"
#include "app/editor/editor_requests.h"
#include "core/documents/tab.h"

namespace tv::app {

namespace {

// The whole text of a tab is replaced only where the agent named the tab: "the focused tab"
// may have changed since the agent last looked.
std::expected<std::string, ControlError> set_text_tab(Shell& shell, const Json& params) {
  const auto found = params.find("tabId");
  if (found != params.end() && found->is_string()) return tab_id_param(shell, params);
  std::string focused;
  {
    // The lock covers just the copying of id and name into `focused`. With no active tab the hint
    // stays empty and the message ends after "file path".
    auto state = lock(shell.state);
    if (const Tab* active = active_tab(state->tabs)) {
      focused = fmt::format(" (the focused tab is {}, {})", active->id, tab_display_name(*active));
    }
  }
  return std::unexpected(
      control_error(ErrorCode::TabRequired,
                    fmt::format("Name the tab whose whole text to replace, by its tab id or file path{}.", focused)));
}

}  // namespace

std::expected<Json, ControlError> control_editor(Shell& shell, const Json& params, const EditorWaits& waits) {
  const auto op = params.find("op");
  if (op == params.end() || !op->is_string()) {
    return std::unexpected(control_error(ErrorCode::None, "Parameter op is required."));
  }
  const std::string op_name = op->get<std::string>();
  // Settled before the wait below, so a call with a wrong tab is refused at once and not after up
  // to 15 s (the default).
  auto id = op_name == "setText" ? set_text_tab(shell, params) : tab_id_or_active_param(shell, params);
  if (!id) return std::unexpected(std::move(id.error()));
  if (!wait_page_ready(shell.editor, waits.page_ready)) {
    return std::unexpected(control_error(
        ErrorCode::EditorTimeout, fmt::format("The editor did not load within {} s.", waits.page_ready.count())));
  }
  const auto args = params.find("args");
  return editor_request(shell.editor, *id, op_name, args == params.end() ? std::optional<Json>() : *args, waits.answer);
}

}  // namespace tv::app
