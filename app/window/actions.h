#pragma once
// The application's actions by their keymap ids, as the menu bar and the page's forwarded keys
// (shortcuts.h) run them: on the host, or handed to the page as a command.

#include <string_view>

#include "app/shell/shell.h"

namespace tv::app {

// Runs one action on the calling thread (never the main thread: it may wait for the window).
void run_menu_action(Shell& shell, std::string_view action);

}  // namespace tv::app
