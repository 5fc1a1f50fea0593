/*
 * Connecting tries the socket path again and again until someone listens or the time is up, and
 * checks the peer's user before handing out a client. A call then writes one JSON line and blocks
 * for one line back. The reply's id is not compared with the request's, so replies are matched by
 * order alone; after a failed call a late reply could be taken for the next one, which is why the
 * connection must then be dropped.
 */
#include "core/control/control_client.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include <fmt/format.h>

#include "core/base/quick_json.h"
#include "core/base/unicode.h"
#include "core/control/control_channel.h"
#include "core/control/unix_socket.h"

namespace tv {

// reader_ is declared before socket_ and so is initialised first, while `socket` still holds the
// descriptor. Swapping the two members would hand the reader an emptied one.
ControlClient::ControlClient(UniqueFd socket) : reader_(socket.get()), socket_(std::move(socket)) {}

namespace {

// One connection attempt. The error keeps its errno so the caller can tell "not there yet".
IoResult<UniqueFd> connect_once(const sockaddr_un& address) {
  auto socket = unix_stream_socket();
  if (!socket) return std::unexpected(socket.error());
  for (;;) {
    if (::connect(socket->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      return std::move(*socket);
    }
    // An interrupted connect goes on in the background; waiting for it is more work than a
    // fresh attempt, which the retry loop makes anyway.
    if (errno == EINTR) return std::unexpected(IoError::from_errno(ECONNREFUSED));
    return std::unexpected(IoError::last());
  }
}

// Nobody has created the socket yet, or a file is left with nobody listening.
bool not_there_yet(const IoError& error) {
  // ECONNREFUSED also covers an interrupted connect, which connect_once reports under that number
  // to get another attempt.
  return error.is(ENOENT) || error.is(ECONNREFUSED);
}

CallError receive_error(std::string message, bool timed_out = false) {
  return CallError{
      .message = std::move(message), .code = std::nullopt, .stage = CallStage::Receive, .timed_out = timed_out};
}

std::string time_limit_text(std::chrono::milliseconds limit) {
  return fmt::format("The app did not answer within {} seconds.",
                     std::chrono::duration_cast<std::chrono::duration<double>>(limit).count());
}

}  // namespace

ConnectResult connect_control_socket(const std::optional<std::string>& instance, std::chrono::milliseconds timeout) {
  return connect_control_socket_at(control_socket_path(instance), timeout, ::geteuid());
}

ConnectResult connect_control_socket_at(std::string_view path, std::chrono::milliseconds timeout, uid_t expected_uid) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto address = unix_address(path);
  if (!address) return std::unexpected(address.error());
  for (;;) {
    auto socket = connect_once(*address);
    if (socket) {
      auto uid = peer_uid(socket->get());
      if (!uid) return std::unexpected(uid.error());
      if (*uid != expected_uid) return std::unexpected(IoError::custom(std::string(foreign_socket_text)));
      return std::optional<ControlClient>(ControlClient(std::move(*socket)));
    }
    if (!not_there_yet(socket.error())) return std::unexpected(socket.error());
    // Tested after the attempt, so even a zero time-out tries once. The sleep is not shortened:
    // with 120 ms, attempts fall at about 0, 50, 100 and 150 ms.
    if (std::chrono::steady_clock::now() >= deadline) return std::optional<ControlClient>();
    std::this_thread::sleep_for(control_connect_retry);
  }
}

std::expected<Json, CallError> control_call(ControlClient& client, std::string_view method, const Json& params) {
  const std::uint64_t id = ++client.requests_;
  const auto limit = client.reply_time_limit_;
  // One point in time covers both sending and waiting: with a limit of 5 s, a send that takes 2 s
  // leaves 3 s for the reply.
  const std::optional<Deadline> deadline =
      limit ? std::optional<Deadline>(std::chrono::steady_clock::now() + *limit) : std::nullopt;

  Json request = Json::object();
  request["id"] = id;
  request["method"] = method;
  request["params"] = params;
  if (auto sent = send_all(client.fd(), json_line(request), deadline); !sent) {
    // ETIMEDOUT means the caller's limit only if one was set; otherwise it is reported like other
    // system errors.
    const bool timed_out = sent.error().is(ETIMEDOUT) && limit;
    return std::unexpected(CallError{.message = timed_out ? time_limit_text(*limit) : format_os_error(sent.error()),
                                     .code = std::nullopt,
                                     .stage = CallStage::Send,
                                     .timed_out = timed_out});
  }

  std::string line;
  auto status = client.reader_.read_line(line, LineReader::no_limit, deadline);
  if (!status) {
    if (status.error().is(ETIMEDOUT) && limit) return std::unexpected(receive_error(time_limit_text(*limit), true));
    return std::unexpected(receive_error(format_os_error(status.error())));
  }
  if (*status == LineReader::Status::End) return std::unexpected(receive_error("The app closed the connection."));
  // Checked before parsing so that bad bytes get a message of their own.
  if (!is_valid_utf8(line)) return std::unexpected(receive_error("The reply is not valid UTF-8."));

  Json reply;
  try {
    reply = parse_json(line);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(receive_error("The reply is not JSON: " + json_error_description(error)));
  }
  // Valid JSON of another kind, such as `[1]`, counts as a reply without a result and gives null.
  if (!reply.is_object()) return Json(nullptr);

  // Looked for before "result", so a reply with both is a failure. The key alone decides:
  // `{"error": null}` fails too, with the default message and no code.
  if (const auto error = reply.find("error"); error != reply.end()) {
    CallError failure{.message = "Unknown error.", .code = std::nullopt, .stage = CallStage::ErrorReply};
    if (error->is_object()) {
      if (auto message = error->find("message"); message != error->end() && message->is_string()) {
        failure.message = message->get<std::string>();
      }
      if (auto code = error->find("code"); code != error->end() && code->is_string()) {
        failure.code = code->get<std::string>();
      }
    }
    return std::unexpected(std::move(failure));
  }
  if (const auto result = reply.find("result"); result != reply.end()) return std::move(*result);
  return Json(nullptr);
}

}  // namespace tv
