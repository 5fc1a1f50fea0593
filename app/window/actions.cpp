/*
 * Runs actions by id. The host table is searched first, and an id found there runs on the calling
 * thread; otherwise an editor-scope id goes to the page as a `command` message. The save and close
 * actions fetch the active tab's id under the main lock, let the lock go and pass on the id, so
 * each later step has to cope with a tab that has gone. Stepping through the tabs instead keeps
 * the lock from reading the position to showing the tab.
 */
#include "app/window/actions.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "app/shell/close_tab.h"
#include "app/shell/dialogs.h"
#include "app/shell/error_message.h"
#include "app/shell/new_sheet.h"
#include "app/shell/open_documents.h"
#include "app/shell/reopen_closed_tab.h"
#include "app/shell/save.h"
#include "app/shell/tabs_panes.h"
#include "app/window/appearance.h"
#include "app/window/window_actions.h"
#include "core/base/log.h"
#include "core/i18n/translations.h"
#include "core/settings/keymap.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::web";

Json command_message(std::string_view action) {
  Json message = Json::object();
  message["type"] = "command";
  message["action"] = action;
  return message;
}

// Returns a copy of the id and not the tab, because the pointer is only good while the lock is
// held.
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
    // The lock was free since the id was read, so the tab is looked up again and may be gone.
    const Tab* tab = find_tab(state->tabs.tabs, *tab_id);
    if (!tab) return;
    untitled = !tab->path;
  }
  if (untitled) {
    (void)save_as_flow(shell, *tab_id);
    return;
  }
  const auto saved = save_tab_to_file(shell, *tab_id, true);
  // A result without a value is passed over here. `NotSaved` leads to the message, which takes the
  // main lock itself and reads the error from the tab.
  if (saved && *saved == SaveStatus::NotSaved) show_save_failure(shell, *tab_id);
}

// The close asks its own questions and shows its own messages; what is left of a refusal is
// for the log.
void close_active_tab(Shell& shell) {
  const auto tab_id = active_tab_id(shell);
  if (!tab_id) return;
  const auto closed = try_close_tab(shell, *tab_id, CloseBy::User);
  if (!closed) log::warn(log_target, "Shortcut failed: {}", closed.error().message);
}

void save_active_tab_as(Shell& shell) {
  if (const auto tab_id = active_tab_id(shell)) (void)save_as_flow(shell, *tab_id);
}

void open_files(Shell& shell) {
  const std::vector<std::string> paths = pick_files_to_open(shell, true);
  if (!paths.empty()) (void)open_paths(shell, paths, true, {});
}

void open_settings(Shell& shell) {
  // The settings dialog is the page's; without a page there is nothing to raise.
  if (!lock(shell.editor.link)->ready) return;
  // The link's guard ended with the condition above, so its lock is not held during these calls.
  activate_main_window(shell.app);
  send_to_page(shell.editor, command_message("settings"));
}

// `run` is a plain function pointer, so a lambda in the table cannot capture anything.
struct HostAction {
  std::string_view id;
  void (*run)(Shell& shell);
};

// The keymap's app-scope actions, which the host runs itself.
constexpr std::array<HostAction, 12> host_actions{{
    {"save", save_active_tab},
    {"saveAs", save_active_tab_as},
    {"newTab", [](Shell& shell) { (void)new_document(shell); }},
    {"openFiles", open_files},
    {"closeTab", close_active_tab},
    {"reopenClosedTab", [](Shell& shell) { (void)reopen_closed_tab(shell); }},
    {"nextTab", [](Shell& shell) { step_tab(shell, 1); }},
    {"previousTab", [](Shell& shell) { step_tab(shell, -1); }},
    {"zoomIn", [](Shell& shell) { zoom_step(shell, 1); }},
    {"zoomOut", [](Shell& shell) { zoom_step(shell, -1); }},
    {"zoomReset", [](Shell& shell) { zoom_step(shell, 0); }},
    {"settings", open_settings},
}};

}  // namespace

void run_menu_action(Shell& shell, std::string_view action) {
  // The match is exact: "Save" or "nextTab " with a space finds nothing.
  const auto host = std::ranges::find(host_actions, action, &HostAction::id);
  if (host != host_actions.end()) {
    host->run(shell);
    return;
  }
  const KeymapAction* known = find_action(action);
  if (known && known->scope == KeymapScope::editor) send_to_page(shell.editor, command_message(action));
}

void step_tab(Shell& shell, int step) {
  auto state = lock(shell.state);
  const auto& tabs = state->tabs.tabs;
  if (tabs.empty()) return;
  // Signed, because `position + step` can be -1.
  const auto count = static_cast<std::ptrdiff_t>(tabs.size());
  // Also stands when the active id is not in the strip, so a step of 1 then shows the second tab.
  std::ptrdiff_t position = 0;
  if (state->tabs.active) {
    const auto found = std::ranges::find(tabs, *state->tabs.active, &Tab::id);
    if (found != tabs.end()) position = found - tabs.begin();
  }
  // `%` keeps the sign of its left side, so `count` is added before the second one. With three
  // tabs, position 0 and step -1: -1 % 3 is -1, 3 - 1 is 2, and 2 % 3 is 2, the last tab. From
  // position 2 with step 1, 3 % 3 is 0, the first.
  const std::ptrdiff_t next = (count + (position + step) % count) % count;
  // A copy, so the id does not hang on the tab list while `show_tab` works on the same state.
  const std::string id = tabs[static_cast<std::size_t>(next)].id;
  show_tab(shell, *state, id);
}

void show_save_failure(Shell& shell, std::string_view tab_id) {
  std::string path;
  std::optional<ControlError> error;
  {
    // Path and error are copied out in this block because the message waits for the user. Holding
    // the main lock that long would stall other threads that need the state.
    auto state = lock(shell.state);
    const Tab* tab = find_tab(state->tabs.tabs, tab_id);
    if (!tab) return;
    path = tab->path.value_or("");
    error = tab_error(tab);
  }
  // An error with an empty text shows no message either.
  if (!error || error->message.empty()) return;
  show_error_message(shell, translate("native.dialogs.cannot_save"), path + "\n" + control_error_text(*error));
}

}  // namespace tv::app
