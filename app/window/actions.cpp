#include "app/window/actions.h"

#include <array>

#include "app/window/window_actions.h"
#include "core/settings/keymap.h"

namespace tv::app {

namespace {

// Run by the document shell (saving, the open dialog, tabs, zoom); they do nothing until it
// takes them over.
constexpr std::array<std::string_view, 11> shell_actions{
    "save",    "saveAs",      "newTab", "openFiles", "closeTab",  "reopenClosedTab",
    "nextTab", "previousTab", "zoomIn", "zoomOut",   "zoomReset",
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
