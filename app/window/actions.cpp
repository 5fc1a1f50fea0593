#include "app/window/actions.h"

#include <array>

#include "app/shell/dialogs.h"
#include "app/shell/error_message.h"
#include "app/shell/open_documents.h"
#include "app/shell/save.h"
#include "app/window/appearance.h"
#include "app/window/window_actions.h"
#include "core/i18n/translations.h"
#include "core/settings/keymap.h"

namespace tv::app {

namespace {

// Run by the document shell (tabs); they do nothing until it takes them over.
constexpr std::array<std::string_view, 5> shell_actions{
    "newTab", "closeTab", "reopenClosedTab", "nextTab", "previousTab",
};

Json command_message(std::string_view action) {
  Json message = Json::object();
  message["type"] = "command";
  message["action"] = action;
  return message;
}

std::optional<std::string> active_tab_id(Shell& shell) {
  auto state = lock(shell.state);
  const Tab* tab = active_tab(state->tabs);
  if (!tab) return std::nullopt;
  return tab->id;
}

// Saves the active tab as the user: a file tab to its file, with "Cannot save" when the write
// failed; an untitled one through save as.
void save_active_tab(Shell& shell) {
  const auto tab_id = active_tab_id(shell);
  if (!tab_id) return;
  bool untitled = false;
  {
    auto state = lock(shell.state);
    const Tab* tab = find_tab(state->tabs.tabs, *tab_id);
    if (!tab) return;
    untitled = !tab->path;
  }
  if (untitled) {
    (void)save_as_flow(shell, *tab_id);
    return;
  }
  const auto saved = save_tab_to_file(shell, *tab_id, true);
  if (saved && *saved == SaveStatus::NotSaved) show_save_failure(shell, *tab_id);
}

}  // namespace

void run_menu_action(Shell& shell, std::string_view action) {
  if (action == "save") {
    save_active_tab(shell);
    return;
  }
  if (action == "saveAs") {
    if (const auto tab_id = active_tab_id(shell)) (void)save_as_flow(shell, *tab_id);
    return;
  }
  if (action == "openFiles") {
    const std::vector<std::string> paths = pick_files_to_open(shell, true);
    if (!paths.empty()) (void)open_paths(shell, paths, true, {});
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

void show_save_failure(Shell& shell, std::string_view tab_id) {
  std::string path;
  std::optional<ControlError> error;
  {
    auto state = lock(shell.state);
    const Tab* tab = find_tab(state->tabs.tabs, tab_id);
    if (!tab) return;
    path = tab->path.value_or("");
    error = tab_error(tab);
  }
  if (!error || error->message.empty()) return;
  show_error_message(shell, translate("native.dialogs.cannot_save"), path + "\n" + control_error_text(*error));
}

}  // namespace tv::app
