#include "core/control/unix_socket.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "core/base/sys_path.h"

namespace tv {

IoResult<sockaddr_un> unix_address(std::string_view path) {
  if (sys::has_nul(path)) {
    return std::unexpected(IoError::custom("the socket path contains a NUL byte", EINVAL));
  }
  if (path.size() > unix_socket_path_max) {
    return std::unexpected(
        IoError::custom(fmt::format("the socket path has {} bytes; a socket path can have at most {} bytes",
                                    path.size(), unix_socket_path_max),
                        ENAMETOOLONG));
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

IoResult<UniqueFd> unix_stream_socket() {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(IoError::last());
  return UniqueFd(fd);
}

IoResult<PeerCredentials> peer_credentials(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::unexpected(IoError::last());
  return PeerCredentials{.pid = credentials.pid, .uid = credentials.uid};
}

IoResult<uid_t> peer_uid(int fd) {
  auto credentials = peer_credentials(fd);
  if (!credentials) return std::unexpected(credentials.error());
  return credentials->uid;
}

IoResult<void> wait_for(int fd, short events, Deadline deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::unexpected(IoError::from_errno(ETIMEDOUT));
    pollfd entry{.fd = fd, .events = events, .revents = 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return std::unexpected(IoError::last());
    // Errors and hang-ups count as ready: the next call reports them.
    if (ready > 0) return {};
  }
}

IoResult<void> send_all(int fd, std::string_view data, std::optional<Deadline> deadline) {
  while (!data.empty()) {
    if (deadline) {
      if (auto ready = wait_for(fd, POLLOUT, *deadline); !ready) return ready;
    }
    // MSG_NOSIGNAL: Linux has no per-socket switch against SIGPIPE, so every send asks. With a
    // deadline the send must not block: a blocking send waits until all of `data` has gone, so
    // a request larger than the room poll reported would wait for a peer that never reads.
    const int flags = MSG_NOSIGNAL | (deadline ? MSG_DONTWAIT : 0);
    const ssize_t sent = ::send(fd, data.data(), data.size(), flags);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && deadline && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (sent < 0) return std::unexpected(IoError::last());
    if (sent == 0) return std::unexpected(IoError::custom("the socket accepted no more data", EPIPE));
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

}  // namespace tv
