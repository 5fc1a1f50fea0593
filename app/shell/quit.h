#pragma once
// The quit work: what the application does with the open documents before it ends.

#include "app/shell/shell.h"

namespace tv::app {

// Marks the shell as exiting and keeps the text of every tab (in its file or in the unsaved
// store) before the process ends. Runs on the exit thread, never on the main thread: it waits
// for the page, whose web view stays alive until the process ends.
void keep_texts_for_quit(Shell& shell);

}  // namespace tv::app
