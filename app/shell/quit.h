#pragma once
// The quit work: what the application does with the open documents before it ends. It never
// asks and never loses text: each tab's newest text goes to its file or to the unsaved store.

#include <chrono>

#include "app/shell/shell.h"

namespace tv::app {

// How long the quit work waits for the page to load, and then for each of its answers, per tab.
inline constexpr std::chrono::seconds quit_read_timeout{3};

// Marks the shell as exiting, reads every tab's text from the page, keeps untitled texts in the
// unsaved store, writes changed files with the rules of a save, keeps every text that did not
// reach its file as a recovery copy and writes the settings. Runs on the exit thread (or the
// update's install thread), never on the main thread: it waits for the page, whose web view
// stays alive until the process ends.
void keep_texts_for_quit(Shell& shell);

}  // namespace tv::app
