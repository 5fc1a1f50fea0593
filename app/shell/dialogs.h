#pragma once
// The answers to the in-page dialogs.

#include <string_view>

#include "app/shell/shell.h"

namespace tv::app {

// The page's answer `choice` to the dialog `dialog_id`: it reaches the thread that asks when that
// dialog is the one shown; any other id is ignored.
void deliver_dialog_result(Shell& shell, std::string_view dialog_id, std::string_view choice);

}  // namespace tv::app
