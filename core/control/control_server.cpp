#include "core/control/control_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <ranges>
#include <variant>

#include <fmt/format.h>

#include "core/base/sync.h"
#include "core/base/sys_path.h"
#include "core/control/control_permissions.h"
#include "core/control/control_protocol.h"
#include "core/control/line_reader.h"
#include "core/control/unix_socket.h"

namespace tv {

ControlConnection::ControlConnection(std::shared_ptr<ControlConnectionCounter> counter, std::shared_ptr<ControlApi> api,
                                     UniqueFd socket, bool trusted)
    : counter_(std::move(counter)), api_(std::move(api)), socket_(std::move(socket)), trusted_(trusted) {}

ControlConnection::~ControlConnection() {
  // The socket goes before the slot: the count never lets more descriptors stay open than it
  // admits.
  socket_.reset();
  if (counter_) counter_->fetch_sub(1);
}

namespace {

// Takes a slot unless every one is in use. Only the accept thread raises the count, but the
// connection threads lower it meanwhile.
bool take_slot(ControlConnectionCounter& counter) {
  std::size_t current = counter.load();
  do {
    if (current >= control_connection_max) return false;
  } while (!counter.compare_exchange_weak(current, current + 1));
  return true;
}

// The path with its empty and "." components dropped, for a comparison that does not trip
// over "//" or "/./".
std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  for (const auto part : std::views::split(path, '/')) {
    const std::string_view text(part.begin(), part.end());
    if (!text.empty() && text != ".") parts.push_back(text);
  }
  return parts;
}

std::string canonical_or_unchanged(std::string path) {
  auto resolved = sys::realpath(path);
  return resolved ? std::move(*resolved) : path;
}

// One request line (as framed) to its reply; none for a line without one, or an end of the
// connection.
struct Reply {
  Json reply;
  std::string id_text;  // the request's own text of its id, which the reply echoes
};
struct NoReply {};
struct CloseConnection {};
using LineOutcome = std::variant<Reply, NoReply, CloseConnection>;

LineOutcome answer_line(const ControlConnection& connection, std::string_view line) {
  FramedLine framed = frame_request_line(line);
  if (auto* reply = std::get_if<FramingReply>(&framed)) {
    return Reply{std::move(reply->reply), std::move(reply->id_text)};
  }
  if (std::holds_alternative<FramingSkip>(framed)) return NoReply{};
  if (std::holds_alternative<FramingClose>(framed)) return CloseConnection{};

  auto& request = std::get<ControlRequest>(framed);
  if (auto refusal = check_request_permissions(connection.trusted(), request.id, request.method, request.op,
                                               request.params, connection.api())) {
    return Reply{std::move(*refusal), std::move(request.id_text)};
  }
  auto result = connection.api().handle(request.method, request.params);
  if (!result) return Reply{error_reply_with_code(std::move(request.id), result.error()), std::move(request.id_text)};
  return Reply{success_reply(std::move(request.id), std::move(*result)), std::move(request.id_text)};
}

void accept_loop(int listener, const std::shared_ptr<ControlApi>& api, const std::stop_token* stop,
                 testing::AcceptLoopOptions& options) {
  const uid_t own_uid = ::geteuid();
  bool last_failed = false;
  while (!(stop && stop->stop_requested())) {
    sockaddr_storage address{};
    socklen_t address_size = sizeof address;
    // SOCK_CLOEXEC: set at once, so no started program can inherit a client's socket.
    const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &address_size, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      // One failure is usually one connection that went wrong (ECONNABORTED); a second in a
      // row is a condition that lasts (EMFILE, ENOBUFS), and retrying at once would spin.
      if (last_failed) options.pause(control_accept_retry_pause);
      last_failed = true;
      continue;
    }
    last_failed = false;
    UniqueFd socket(fd);
    if (address.ss_family != AF_UNIX) continue;

    // Only this user's processes may drive the application; others are closed without a word.
    const auto uid = peer_uid(fd);
    if (!uid || *uid != own_uid) continue;
    const bool trusted = peer_is_own_executable(fd);

    if (!take_slot(*options.counter)) {
      (void)write_reply_line(fd, error_reply(nullptr, too_many_connections_text));
      continue;
    }
    // When the thread cannot start, the connection is dropped unrun: socket closed, slot back.
    (void)spawn_named_thread(
        "tessaravine-control-client",
        [connection = ControlConnection(options.counter, api, std::move(socket), trusted)]() mutable {
          serve_control_connection(std::move(connection));
        });
  }
}

}  // namespace

bool peer_is_own_executable(int socket) {
  const auto credentials = peer_credentials(socket);
  if (!credentials || credentials->pid < 1) return false;
  auto peer = sys::program_path(fmt::format("/proc/{}/exe", credentials->pid));
  if (!peer) return false;
  auto own = sys::program_path("/proc/self/exe");
  if (!own) return false;
  const std::string peer_path = canonical_or_unchanged(std::move(*peer));
  const std::string own_path = canonical_or_unchanged(std::move(*own));
  return peer_path == own_path || path_components(peer_path) == path_components(own_path);
}

void reset_control_line_buffer(std::string& line) {
  if (line.capacity() > control_line_buffer_keep) {
    std::string trimmed;
    trimmed.reserve(control_line_buffer_keep);
    line.swap(trimmed);
  }
  line.clear();
}

void serve_control_connection(ControlConnection connection) {
  LineReader reader(connection.socket());
  std::string line;
  for (;;) {
    reset_control_line_buffer(line);
    const auto status = read_request_line(reader, line);
    if (!status || *status == RequestLineStatus::End) return;

    LineOutcome outcome = *status == RequestLineStatus::TooLong ? LineOutcome(Reply{request_too_long_reply(), "null"})
                                                                : answer_line(connection, line);
    if (std::holds_alternative<CloseConnection>(outcome)) return;
    if (const auto* reply = std::get_if<Reply>(&outcome)) {
      // A client that has gone away ends only its own connection; the send never raises SIGPIPE.
      if (!write_reply_line(connection.socket(), reply->reply, reply->id_text)) return;
    }
  }
}

void accept_control_connections(ControlServer& server) {
  testing::AcceptLoopOptions options;
  for (;;) accept_loop(server.socket.get(), server.api, nullptr, options);
}

void control_server_thread_main(ControlServer server) {
  accept_control_connections(server);
}

namespace testing {

void accept_control_connections_until(int listener, const std::shared_ptr<ControlApi>& api, std::stop_token stop,
                                      AcceptLoopOptions options) {
  accept_loop(listener, api, &stop, options);
}

}  // namespace testing

}  // namespace tv
