#pragma once
// The application's actions by their keymap ids, as the menu bar and the page's forwarded keys
// (shortcuts.h) run them: on the host, or handed to the page as a command.

#include <string_view>

#include "app/shell/shell.h"

namespace tv::app {

// Runs one action on the calling thread (never the main thread: it may wait for the window, the
// page or the user). App-scope ids that have no host action, and ids the keymap lacks, do nothing.
void run_menu_action(Shell& shell, std::string_view action);

// Shows the tab `step` (+1 or -1) places from the active one in the strip, wrapping at both ends;
// without an active tab the count starts at the first. Nothing without tabs.
void step_tab(Shell& shell, int step);

// "Cannot save" with the tab's path and the error its failed save recorded; nothing for a tab
// that is gone or holds no error. Waits until the message is dismissed.
void show_save_failure(Shell& shell, std::string_view tab_id);

}  // namespace tv::app
