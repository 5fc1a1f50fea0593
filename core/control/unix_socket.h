#pragma once
// Unix stream sockets: addresses, the peer's credentials and complete sends. Shared by the
// control channel's claim, client and server.

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <chrono>
#include <optional>
#include <string_view>

#include "core/base/os_error.h"
#include "core/base/unique_fd.h"

namespace tv {

// The longest socket path we use. Linux would take 107 bytes, but the channel keeps to the
// 104-byte address field (terminating zero included) of other systems, so a path that works
// here works everywhere the same folder layout is used.
inline constexpr std::size_t unix_socket_path_max = 103;

// The address of `path`. A path holding a NUL byte, or longer than `unix_socket_path_max`
// bytes, is refused: the kernel would cut the first and refuse the second with a vaguer error.
[[nodiscard]] IoResult<sockaddr_un> unix_address(std::string_view path);

// A new Unix stream socket, closed on exec.
[[nodiscard]] IoResult<UniqueFd> unix_stream_socket();

struct PeerCredentials {
  pid_t pid;
  uid_t uid;
};

// The process id and effective user id of the peer of a connected Unix socket, as the kernel
// recorded them at connect time (SO_PEERCRED).
[[nodiscard]] IoResult<PeerCredentials> peer_credentials(int fd);
[[nodiscard]] IoResult<uid_t> peer_uid(int fd);

using Deadline = std::chrono::steady_clock::time_point;

// Sends all of `data`. A send to a peer that has gone is an error, never SIGPIPE. With a
// deadline, waiting for room in the socket ends with ETIMEDOUT once it has passed.
[[nodiscard]] IoResult<void> send_all(int fd, std::string_view data, std::optional<Deadline> deadline = std::nullopt);

// Waits until `fd` has one of `events` or the deadline passes (ETIMEDOUT).
[[nodiscard]] IoResult<void> wait_for(int fd, short events, Deadline deadline);

}  // namespace tv
