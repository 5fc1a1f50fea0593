/*
 * Turns a menu event into work on a named thread: the id is checked on the calling thread, then
 * the action or the reload runs on a thread of its own, which shares ownership of the shell until
 * its body returns.
 */
#include "app/window/menu_actions.h"

#include <fmt/format.h>

#include "app/editor/page_start.h"
#include "app/start/test_hooks.h"
#include "app/window/actions.h"
#include "core/base/sync.h"

namespace tv::app {

namespace {

constexpr std::string_view action_prefix = "action:";

}  // namespace

void on_menu_event(const tvfw::AppHandle& app, const std::string& id) {
  auto shell = app.try_state<Shell>();
  if (!shell) return;
  if (id == "quit") {
    request_exit(app);
    return;
  }
  if (!id.starts_with(action_prefix)) return;
  // substr drops the seven characters of the prefix: "action:bold" passes on "bold", and a bare
  // "action:" passes on an empty name.
  spawn_named_thread("tessaravine-menu-action", [shell = std::move(shell), action = id.substr(action_prefix.size())] {
    menu_action_thread(shell, action);
  });
}

void spawn_reload(std::shared_ptr<Shell> shell) {
  spawn_named_thread("tessaravine-reload", [shell = std::move(shell)] { reload_thread(shell); });
}

void menu_action_thread(std::shared_ptr<Shell> shell, std::string action) {
  run_menu_action(*shell, action);
  test_hooks::report(fmt::format("Action \"{}\" ran on {}", action, current_thread_name()));
}

void reload_thread(std::shared_ptr<Shell> shell) {
  on_page_ready(*shell);
}

}  // namespace tv::app
