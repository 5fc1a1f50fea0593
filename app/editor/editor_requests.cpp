/*
 * Turns messages to the page into calls that block until the page answers. A request puts the
 * sender of a new channel into the link's `pending` map, posts its message and sleeps on the
 * receiver; the thread that gets the response takes the sender out by id and sends through it. The
 * map is locked for the single lookup or change, not while a message is sent or awaited.
 */
#include "app/editor/editor_requests.h"

#include <fmt/format.h>

#include "core/base/sync.h"

namespace tv::app {

namespace {

ControlError no_answer(std::string_view op, std::chrono::seconds timeout) {
  return control_error(ErrorCode::EditorTimeout,
                       fmt::format("The editor did not answer \"{}\" within {} s.", op, timeout.count()));
}

Json request_message(std::string_view req_id, std::string_view op, std::string_view doc_id,
                     const std::optional<Json>& args) {
  Json message = Json::object();
  message["type"] = "request";
  message["reqId"] = req_id;
  message["op"] = op;
  message["docId"] = doc_id;
  message["args"] = args && args->is_object() ? *args : Json::object();
  return message;
}

}  // namespace

std::expected<Json, ControlError> editor_request(EditorLink& editor, std::string_view doc_id, std::string_view op,
                                                 const std::optional<Json>& args, std::chrono::seconds timeout) {
  // Checked before an id is taken or an entry made, so a refused call leaves the counter and the
  // map as they were.
  if (page_waits_refused()) {
    return std::unexpected(control_error(
        ErrorCode::EditorTimeout,
        fmt::format("The editor cannot be asked \"{}\" on the thread {}: its answer would have to come on that "
                    "thread.",
                    op, current_thread_name())));
  }
  const std::string req_id = fmt::format("r{}", editor.next_request.fetch_add(1) + 1);
  auto [sender, receiver] = make_channel<PageAnswer>();
  // Must come before the send: a quick answer would find no entry, be dropped, and leave this call
  // waiting out its time.
  lock(editor.link)->pending.insert_or_assign(req_id, std::move(sender));
  send_to_page(editor, request_message(req_id, op, doc_id, args));

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::optional<PageAnswer> answer = receiver.recv_until(deadline);
  // After a time-out this removes the entry; after an answer `route_response` has already taken it
  // and nothing happens here.
  lock(editor.link)->pending.erase(req_id);
  if (!answer) return std::unexpected(no_answer(op, timeout));
  if (!*answer) return std::unexpected(control_error(ErrorCode::None, std::move(answer->error())));
  return std::move(**answer);
}

void route_response(EditorLink& editor, ResponseMessage response) {
  // Moved out of the map so that the send below runs after the lock is released.
  std::optional<Sender<PageAnswer>> requester;
  {
    auto link = lock(editor.link);
    const auto pending = link->pending.find(response.req_id);
    if (pending == link->pending.end()) return;
    requester = std::move(pending->second);
    link->pending.erase(pending);
  }
  // A requester that gave up just now no longer listens; the answer is dropped.
  (void)requester->send(std::move(response.answer));
}

}  // namespace tv::app
