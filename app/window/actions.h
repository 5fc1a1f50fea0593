#pragma once
// The application's actions by their keymap ids, as the menu bar and the page's forwarded keys
// run them: on the host, or handed to the page as a command.

#include <string_view>

#include "app/shell/shell.h"

namespace tv::app {

// Runs one action on the calling thread (never the main thread: it may wait for the window).
void run_menu_action(Shell& shell, std::string_view action);

// Runs the action bound to a key chord that the page handed back, on a "tessaravine-work" thread.
void run_shortcut(Shell& shell, std::string_view key);

}  // namespace tv::app
