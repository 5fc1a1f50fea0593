#pragma once
// Shell calls: the page's remote calls of the host (`shellCall` {callId, method, params}), each
// run on a "tessaravine-work" thread and answered with `shellReply` {callId, result} or
// {callId, error {message}}.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "app/shell/shell.h"
#include "core/base/control_error.h"
#include "core/base/strict_json.h"

namespace tv::app {

struct ShellCallJob {
  std::string method;
  Json params;   // an object
  Json call_id;  // echoed in the reply
  // The page load whose page made the call: a new page numbers its calls from 1 again, so the
  // reply goes to this one only.
  std::uint64_t page_load = 0;
};

// The method's result, or its error.
[[nodiscard]] std::expected<Json, ControlError> dispatch_shell_call(Shell& shell, std::string_view method,
                                                                    const Json& params);

// The thread body of a shell call: dispatches it and sends the reply, the error's message in the
// user-interface language.
void run_shell_call(Shell& shell, const ShellCallJob& job);

}  // namespace tv::app
