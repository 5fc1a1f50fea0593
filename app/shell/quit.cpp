#include "app/shell/quit.h"

#include <fmt/format.h>

#include "app/settings/settings_saver.h"
#include "app/start/test_hooks.h"
#include "core/base/sync.h"

namespace tv::app {

void keep_texts_for_quit(Shell& shell) {
  shell.exiting.store(true);
  test_hooks::report(fmt::format("Quit work on {}", current_thread_name()));
  // The texts of the tabs are read from the page and kept here once the document shell writes
  // and recovers them. The last step writes the settings with the workspace as it is now.
  save_settings(shell);
}

}  // namespace tv::app
