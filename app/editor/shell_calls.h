#pragma once
// Shell calls: the page's remote calls of the host (`shellCall` {callId, method, params}), each
// run on a "tessaravine-work" thread and answered with `shellReply` {callId, result} or
// {callId, error {message}}. They come from the user's own page, so no agent permission applies.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/shell.h"
#include "core/base/control_error.h"
#include "core/base/strict_json.h"
#include "core/documents/pane_layout.h"

namespace tv::app {

struct ShellCallJob {
  std::string method;
  Json params;   // an object
  Json call_id;  // echoed in the reply
  // The page load whose page made the call: a new page numbers its calls from 1 again, so the
  // reply goes to this one only.
  std::uint64_t page_load = 0;
};

// The method's result, or its error. A name this host has no method for is refused with
// "The GTK shell does not take {method}.".
[[nodiscard]] std::expected<Json, ControlError> dispatch_shell_call(Shell& shell, std::string_view method,
                                                                    const Json& params);

// The thread body of a shell call: dispatches it and sends the reply, the error's message in the
// user-interface language, to the page load that made the call (none when it reloaded since).
void run_shell_call(Shell& shell, const ShellCallJob& job);

// The parameter rules the methods share.
// `tabId`: a string naming an open tab ("Parameter tabId is required.", or "No tab with id …"
// with the code noSuchTab). The main lock is released on return: the tab may close meanwhile.
[[nodiscard]] std::expected<std::string, ControlError> require_tab_id(Shell& shell, const Json& params);
// `require_tab_id`, and on any error of it the active tab ("No tab is open." with noSuchTab).
[[nodiscard]] std::expected<std::string, ControlError> tab_id_or_active(Shell& shell, const Json& params);
// `side`: missing or null is none; "left", "right", "top", "bottom"; anything else is refused.
[[nodiscard]] std::expected<std::optional<PaneSide>, ControlError> read_side(const Json& params);
// `index` when it is a non-negative whole JSON number; anything else counts as absent.
[[nodiscard]] std::optional<std::uint64_t> read_index(const Json& params);

// The HTML of `clipboardRead`: kept only when it holds more than white space and is at most
// 8 MiB long; passed on untrimmed.
inline constexpr std::size_t clipboard_html_limit = 8 * 1024 * 1024;
[[nodiscard]] std::optional<std::string> kept_clipboard_html(std::optional<std::string> html);

}  // namespace tv::app
