#pragma once
// What the host sends when the page has started or reconnected.

#include "app/shell/shell.h"

namespace tv::app {

// Runs when the page is ready or has reconnected: the tabs' documents, the host information and
// the window shown. On a worker thread, without the shell's locks.
void on_page_ready(Shell& shell);

}  // namespace tv::app
