/*
 * Delivers an error message to the first taker: a sink set for tests, then the page, then a native
 * message box. A sink ends the call early, so neither the test hook's report nor a dialog follows.
 */
#include "app/shell/error_message.h"

#include <fmt/format.h>

#include "app/framework/dialogs.h"
#include "app/shell/dialogs.h"
#include "app/start/test_hooks.h"
#include "core/base/sync.h"

namespace tv::app {

namespace {

using Sink = std::function<void(std::string, std::string)>;

// A static inside the function is built on first use, and the language makes that safe when
// several threads arrive at once.
Guarded<Sink>& capture() {
  static Guarded<Sink> sink;
  return sink;
}

// One line in the log, whatever the text holds.
std::string one_line(std::string_view text) {
  std::string line;
  for (const char c : text) {
    // A line feed becomes a backslash and the letter n, so a text of two lines takes up one line
    // in the report.
    if (c == '\n') {
      line += "\\n";
    } else {
      line += c;
    }
  }
  return line;
}

}  // namespace

void show_error_message(Shell& shell, std::string_view title, std::string_view text) {
  // Copied out, so that the sink runs without the lock.
  if (const Sink sink = *lock(capture())) {
    sink(std::string(title), std::string(text));
    return;
  }
  test_hooks::report(fmt::format("Message: {}: {}", title, one_line(text)));
  Json message = Json::object();
  message["kind"] = "message";
  message["level"] = "error";
  message["title"] = title;
  message["text"] = text;
  // The message is given away here, so the native one below is built from `title` and `text`
  // again.
  if (try_ask_in_page(shell, std::move(message))) return;
  (void)show_native_message(shell, {.title = std::string(title),
                                    .text = std::string(text),
                                    .level = tvfw::MessageLevel::Error,
                                    .buttons = {},
                                    .parent = std::nullopt});
}

// A call that already copied the old sink may still run it after this returns, so what that sink
// refers to must live long enough.
void testing::capture_error_messages(std::function<void(std::string title, std::string text)> sink) {
  *lock(capture()) = std::move(sink);
}

}  // namespace tv::app
