#pragma once
// The application's actions by their keymap ids, as the menu bar and the page's forwarded keys
// (shortcuts.h) run them: on the host, or handed to the page as a command.

#include <string_view>

#include "app/shell/shell.h"

namespace tv::app {

// Runs one action on the calling thread (never the main thread: it may wait for the window).
void run_menu_action(Shell& shell, std::string_view action);

// "Cannot save" with the tab's path and the error its failed save recorded; nothing for a tab
// that is gone or holds no error. Waits until the message is dismissed.
void show_save_failure(Shell& shell, std::string_view tab_id);

}  // namespace tv::app
