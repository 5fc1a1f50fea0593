#pragma once
// The client side of the control channel, shared by the application's second instance and the
// command-line tool: connect to one instance's socket (retrying while it starts), then make
// calls, one request line out and one reply line back, any number of them on one connection.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/os_error.h"
#include "core/base/unique_fd.h"
#include "core/control/control_protocol.h"
#include "core/control/line_reader.h"

namespace tv {

struct CallError;

// One open connection; closed when dropped, without a closing message. Used by one thread at a
// time.
class ControlClient {
 public:
  explicit ControlClient(UniqueFd socket);
  ControlClient(ControlClient&&) noexcept = default;
  ControlClient& operator=(ControlClient&&) noexcept = default;

  // Limits each later call's wait for room to send and for its reply; none by default.
  void set_reply_time_limit(std::optional<std::chrono::milliseconds> limit) { reply_time_limit_ = limit; }

  [[nodiscard]] int fd() const { return socket_.get(); }

 private:
  friend std::expected<Json, CallError> control_call(ControlClient& client, std::string_view method,
                                                     const Json& params);
  std::uint64_t requests_ = 0;
  LineReader reader_;
  UniqueFd socket_;
  std::optional<std::chrono::milliseconds> reply_time_limit_;
};

enum class CallStage {
  ErrorReply,  // the server answered with an error object
  Send,        // writing the request failed
  Receive,     // no usable reply
};

struct CallError {
  std::string message;
  std::optional<std::string> code;  // an error code name as the server sent it
  CallStage stage;
  // The reply time limit passed. The connection is then unusable, like after any send or
  // receive failure.
  bool timed_out = false;

  friend bool operator==(const CallError&, const CallError&) = default;
};

// Connected, or none when nobody accepted before the time-out (not an error).
using ConnectResult = IoResult<std::optional<ControlClient>>;

// The retry step while the socket file is missing or nobody listens on it.
inline constexpr std::chrono::milliseconds control_connect_retry{50};
inline constexpr std::string_view foreign_socket_text = "the control socket belongs to another user";

// Connects to the instance's socket, retrying until `timeout` while the application may still
// be starting. A socket served by another user is refused at once.
[[nodiscard]] ConnectResult connect_control_socket(const std::optional<std::string>& instance,
                                                   std::chrono::milliseconds timeout);
// The same for a socket path, with the user the peer must run as (tests).
[[nodiscard]] ConnectResult connect_control_socket_at(std::string_view path, std::chrono::milliseconds timeout,
                                                      uid_t expected_uid);

// Sends `method` with `params` (an object) and returns the reply's "result" (null when absent).
// Neither function logs; every failure comes back as a value.
[[nodiscard]] std::expected<Json, CallError> control_call(ControlClient& client, std::string_view method,
                                                          const Json& params);

}  // namespace tv
