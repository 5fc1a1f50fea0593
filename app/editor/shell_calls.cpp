#include "app/editor/shell_calls.h"

#include <fmt/format.h>

#include "core/i18n/translations.h"

namespace tv::app {

namespace {

// The name of the window framework this host is built on, as the page's errors name it.
constexpr std::string_view framework_word = "GTK";

}  // namespace

std::expected<Json, ControlError> dispatch_shell_call(Shell&, std::string_view method, const Json&) {
  // The shell's methods answer here as the document shell takes them over; until then every
  // method is one this shell does not take.
  return std::unexpected(
      control_error(ErrorCode::None, fmt::format("The {} shell does not take {}.", framework_word, method)));
}

void run_shell_call(Shell& shell, const ShellCallJob& job) {
  auto result = dispatch_shell_call(shell, job.method, job.params);
  Json reply = Json::object();
  reply["type"] = "shellReply";
  reply["callId"] = job.call_id;
  if (result) {
    reply["result"] = std::move(*result);
  } else {
    reply["error"] = Json{{"message", control_error_text(result.error())}};
  }
  send_to_page_load(shell.editor, job.page_load, std::move(reply));
}

}  // namespace tv::app
