#pragma once
// Chords the page hands back (`shortcut`): the keymap names the action they run.

#include <string_view>

#include "app/shell/shell.h"

namespace tv::app {

// Runs the action bound to a forwarded chord: the chord is brought into its canonical form and
// the first keymap entry with that chord (in the action table's order) runs as a menu action.
// A chord bound to nothing does nothing. On a work thread, without the shell's locks.
void run_shortcut(Shell& shell, std::string_view key);

}  // namespace tv::app
