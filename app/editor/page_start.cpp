#include "app/editor/page_start.h"

#include <fmt/format.h>

#include "app/start/test_hooks.h"
#include "app/window/window_actions.h"
#include "core/base/sync.h"

namespace tv::app {

void on_page_ready(Shell& shell) {
  test_hooks::report_link(fmt::format("Link: the whole state goes to the page on {}", current_thread_name()));
  // The tabs' documents and the host information are sent here once the bridge carries them.
  if (const auto window = main_window(shell.app)) (void)window->show();
}

}  // namespace tv::app
