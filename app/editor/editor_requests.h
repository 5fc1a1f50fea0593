#pragma once
// Requests to the editor page: the host asks the page for something about a document (its text,
// a scroll, an agent's operation) and the asking thread waits for the page's `response` with the
// same request id, or until its time is up.

#include <chrono>
#include <expected>
#include <optional>
#include <string_view>

#include "app/editor/editor_link.h"
#include "app/editor/page_messages.h"
#include "core/base/control_error.h"
#include "core/base/strict_json.h"

namespace tv::app {

// Sends {type "request", reqId, op, docId, args} (args: `args` when it is an object, else {})
// and waits at most `timeout` for the answer: the page's result, or its error text as the
// message of an error without a code. No answer in time (also when the page that had the request
// went away): "The editor did not answer "{op}" within {n} s." with the code `editorTimeout`.
// Ids are "r" and a number that goes up by one per request, from "r1". Called with none of the
// shell's locks held; fails at once on a thread that refuses waits for the page.
[[nodiscard]] std::expected<Json, ControlError> editor_request(EditorLink& editor, std::string_view doc_id,
                                                               std::string_view op, const std::optional<Json>& args,
                                                               std::chrono::seconds timeout);

// Hands the page's answer to the request that waits for it; an answer that no request waits for
// (an unknown id, or one whose requester gave up) is dropped.
void route_response(EditorLink& editor, ResponseMessage response);

}  // namespace tv::app
