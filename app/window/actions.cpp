#include "app/window/actions.h"

#include <array>

#include "app/window/appearance.h"
#include "app/window/window_actions.h"
#include "core/settings/keymap.h"

namespace tv::app {

namespace {

// Run by the document shell (saving, the open dialog, tabs); they do nothing until it takes them
// over.
constexpr std::array<std::string_view, 8> shell_actions{
    "save", "saveAs", "newTab", "openFiles", "closeTab", "reopenClosedTab", "nextTab", "previousTab",
};

Json command_message(std::string_view action) {
  Json message = Json::object();
  message["type"] = "command";
  message["action"] = action;
  return message;
}

}  // namespace

void run_menu_action(Shell& shell, std::string_view action) {
  for (const auto name : shell_actions) {
    if (action == name) return;
  }
  if (action == "zoomIn" || action == "zoomOut" || action == "zoomReset") {
    zoom_step(shell, action == "zoomIn" ? 1 : action == "zoomOut" ? -1 : 0);
    return;
  }
  if (action == "settings") {
    // The settings dialog is the page's; without a page there is nothing to raise.
    if (!lock(shell.editor.link)->ready) return;
    activate_main_window(shell.app);
    send_to_page(shell.editor, command_message(action));
    return;
  }
  const KeymapAction* known = find_action(action);
  if (known && known->scope == KeymapScope::editor) send_to_page(shell.editor, command_message(action));
}

}  // namespace tv::app
