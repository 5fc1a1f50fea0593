#include "app/editor/page_start.h"

#include "app/window/window_actions.h"

namespace tv::app {

void on_page_ready(Shell& shell) {
  // The tabs' documents and the host information are sent here once the bridge carries them.
  if (const auto window = main_window(shell.app)) (void)window->show();
}

}  // namespace tv::app
