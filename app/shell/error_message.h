#pragma once
// Telling the user of a failure that needs no answer: a message with one OK button, in the page
// when it is ready, else native.

#include <functional>
#include <string>
#include <string_view>

#include "app/shell/shell.h"

namespace tv::app {

// Shows the message and waits until it is dismissed. Never with one of the shell's locks held.
void show_error_message(Shell& shell, std::string_view title, std::string_view text);

namespace testing {
// From now on every message goes to `sink` (on the thread that shows it) instead of the page or
// the screen;
// an empty function shows them again.
void capture_error_messages(std::function<void(std::string title, std::string text)> sink);
}  // namespace testing

}  // namespace tv::app
