#pragma once
// Chords the page hands back (`shortcut`): the keymap names the action they run.

#include <string_view>

#include "app/shell/shell.h"

namespace tv::app {

// Runs the action bound to a forwarded chord: the chord is brought into its canonical form and
// the first keymap entry with that chord (in the action table's order) runs as a menu action.
// The primary modifier with a digit 1 to 9 shows that tab (`show_tab_number`). A chord bound to
// nothing does nothing. On a work thread, without the shell's locks.
void run_shortcut(Shell& shell, std::string_view key);

// Shows the tab at `number` (1 to 9) in the strip: 9 and a number past the last tab show the
// last one. Nothing without tabs. Takes the main lock.
void show_tab_number(Shell& shell, int number);

}  // namespace tv::app
