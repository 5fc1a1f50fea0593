#pragma once
// The handler of menu events, and the named threads that the event handlers start so that the
// main thread never waits.

#include <memory>
#include <string>

#include "app/framework/app.h"
#include "app/shell/shell.h"

namespace tv::app {

// On the main thread. "quit" starts the quit path; "action:" and a name runs that action on a
// thread "tessaravine-menu-action" of its own; every other id, and every event before the setup
// has made the shell, is ignored.
void on_menu_event(const tvfw::AppHandle& app, const std::string& id);

// Starts "tessaravine-reload", which sends the page that connected again the whole state.
void spawn_reload(std::shared_ptr<Shell> shell);

// The body of "tessaravine-menu-action".
void menu_action_thread(std::shared_ptr<Shell> shell, std::string action);

// The body of "tessaravine-reload".
void reload_thread(std::shared_ptr<Shell> shell);

}  // namespace tv::app
