#pragma once
// The application side of the control channel: the accept loop that takes connections only from
// processes of the same user, marks those running this program as trusted, and serves each
// connection on a thread of its own, one reply line per request line: framing, then the
// permission rule, then the method. It never logs and never ends.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "core/base/unique_fd.h"
#include "core/control/control_api.h"

namespace tv {

// At most this many connections are served at once; the next gets the busy reply.
inline constexpr std::size_t control_connection_max = 64;
inline constexpr std::string_view too_many_connections_text = "The app has too many open connections. Try again later.";
// A connection's line buffer is trimmed back to this after a larger request.
inline constexpr std::size_t control_line_buffer_keep = 65'536;
// The wait after an accept that fails right after another failed one (out of descriptors, for
// instance), so that the loop does not spin while the condition lasts.
inline constexpr std::chrono::milliseconds control_accept_retry_pause{100};

// The state of the thread "tessaravine-control".
struct ControlServer {
  UniqueFd socket;     // listening
  UniqueFd lock_file;  // held open only for its lock, for the rest of the process
  std::shared_ptr<ControlApi> api;
};

// The number of connections being served, shared by the accept loop and every connection.
using ControlConnectionCounter = std::atomic<std::size_t>;

// The state of one connection thread. Dropping it closes the socket and gives the slot back.
class ControlConnection {
 public:
  ControlConnection(std::shared_ptr<ControlConnectionCounter> counter, std::shared_ptr<ControlApi> api, UniqueFd socket,
                    bool trusted);
  ControlConnection(ControlConnection&&) noexcept = default;
  ControlConnection& operator=(ControlConnection&&) = delete;
  ~ControlConnection();

  [[nodiscard]] int socket() const { return socket_.get(); }
  [[nodiscard]] bool trusted() const { return trusted_; }
  [[nodiscard]] ControlApi& api() const { return *api_; }

 private:
  std::shared_ptr<ControlConnectionCounter> counter_;
  std::shared_ptr<ControlApi> api_;
  UniqueFd socket_;
  bool trusted_;
};

// The body of the thread "tessaravine-control": the accept loop for the rest of the process.
[[noreturn]] void control_server_thread_main(ControlServer server);

// The accept loop; never returns.
[[noreturn]] void accept_control_connections(ControlServer& server);

// Whether the peer of a connected socket runs this program's own file (a second start of the
// application), from the peer's /proc/PID/exe.
//
// What this trust protects: only this user's processes get this far, and among them it keeps
// the agent permissions for the programs the user runs as agents or tools (the command-line
// tool, scripts, any other program of the same user): none of them passes for a second start
// of the application, however it is named or where it lies, unless it runs this very file.
// What it does not protect against: code that runs as the same user and wants the trust can
// have it. It can replace or patch the program file where the user may write it, run the
// program with code of its own loaded into it (LD_PRELOAD), or attach to a running instance
// with ptrace (where the system's ptrace scope allows it) and speak through it. The pid is
// read after the connect, so a peer may also pass its socket to a child and then exec this
// program under the pid that is checked. The trust keeps honest tools to their permissions;
// it is no wall between programs of one user, which the operating system does not draw
// either.
[[nodiscard]] bool peer_is_own_executable(int socket);

// Serves one connection until the peer closes its side, a read, UTF-8 or write failure, or a
// framing rule that closes it. The body of each thread "tessaravine-control-client".
void serve_control_connection(ControlConnection connection);

// Before each request line: a buffer grown past `control_line_buffer_keep` by a large request
// is trimmed back to that, so one huge request does not keep its memory for the connection's
// life; then it is cleared.
void reset_control_line_buffer(std::string& line);

namespace testing {

struct AcceptLoopOptions {
  // Seen by the loop and every connection it starts.
  std::shared_ptr<ControlConnectionCounter> counter = std::make_shared<ControlConnectionCounter>(0);
  // How the loop waits between failing accepts.
  std::function<void(std::chrono::milliseconds)> pause = [](std::chrono::milliseconds time) {
    std::this_thread::sleep_for(time);
  };
};

// The accept loop until a stop is requested; a blocked accept wakes when the listening socket
// is shut down. Connection threads already started run on until their peers leave.
void accept_control_connections_until(int listener, const std::shared_ptr<ControlApi>& api, std::stop_token stop,
                                      AcceptLoopOptions options = {});

}  // namespace testing

}  // namespace tv
