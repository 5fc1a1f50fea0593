#include "app/window/actions.h"

#include <array>

#include "app/shell/save.h"
#include "app/window/appearance.h"
#include "app/window/window_actions.h"
#include "core/base/log.h"
#include "core/settings/keymap.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::shell";

// Run by the document shell (save as, the open dialog, tabs); they do nothing until it takes them
// over.
constexpr std::array<std::string_view, 7> shell_actions{
    "saveAs", "newTab", "openFiles", "closeTab", "reopenClosedTab", "nextTab", "previousTab",
};

Json command_message(std::string_view action) {
  Json message = Json::object();
  message["type"] = "command";
  message["action"] = action;
  return message;
}

// Saves the active file tab as the user; an untitled tab waits for the save-as flow.
void save_active_tab(Shell& shell) {
  std::string tab_id;
  {
    auto state = lock(shell.state);
    const Tab* tab = active_tab(state->tabs);
    if (!tab || !tab->path) return;
    tab_id = tab->id;
  }
  const auto saved = save_tab_to_file(shell, tab_id, true);
  if (saved && *saved == SaveStatus::NotSaved) log::warn(log_target, "Cannot save {}", tab_id);
}

}  // namespace

void run_menu_action(Shell& shell, std::string_view action) {
  if (action == "save") {
    save_active_tab(shell);
    return;
  }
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
