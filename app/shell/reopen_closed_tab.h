#pragma once
// Reopening the tab closed last, as the menu, the keyboard and the page's tab menu ask.

#include <optional>
#include <string>

#include "app/shell/shell.h"

namespace tv::app {

// Opens, focused, the most recently closed file that no tab shows and that is still a regular
// file; the paths passed over on the way (open again, gone, or no longer a file) are forgotten.
// The id of the tab it opened; none when no remembered path was left or the file did not open.
// Called without the shell's locks.
std::optional<std::string> reopen_closed_tab(Shell& shell);

}  // namespace tv::app
