#include "core/control/control_channel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>

#include "core/base/paths.h"
#include "core/base/sys_path.h"
#include "core/base/unicode.h"
#include "core/control/unix_socket.h"

namespace tv {

namespace {

// The error of `operation` on `path`, keeping the system's error number.
IoError failed(std::string_view operation, std::string_view path, const IoError& error) {
  return IoError::custom(fmt::format("cannot {} {}: {}", operation, path, error.display()), error.os_code());
}

// Only the last component is created: the temporary folder itself must exist already.
IoResult<void> create_runtime_dir(const std::string& dir) {
  auto made = sys::mkdir(dir, 0700);
  if (!made && !made.error().is(EEXIST)) return std::unexpected(failed("create the folder", dir, made.error()));
  return {};
}

// A folder found in place is used as it is, never repaired: changing another user's folder,
// or following a link planted there, would hand the channel to whoever prepared it.
IoResult<void> check_private_dir(const std::string& dir) {
  auto st = sys::lstat(dir);
  if (!st) return std::unexpected(failed("look at the folder", dir, st.error()));
  // The effective user id: it owns what this process creates, and it is what SO_PEERCRED
  // reports for peers.
  if (!S_ISDIR(st->st_mode) || st->st_uid != ::geteuid() || (st->st_mode & 0077) != 0) {
    return std::unexpected(IoError::custom(fmt::format("{} is not a private folder of this user", dir)));
  }
  return {};
}

// Result: true when this process now holds the lock, false when another one does.
IoResult<bool> try_lock(int fd) {
  if (sys::retry_on_eintr([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) return true;
  if (errno == EWOULDBLOCK) return false;
  return std::unexpected(IoError::last());
}

IoResult<UniqueFd> listen_at(const std::string& path) {
  auto address = unix_address(path);
  if (!address) return std::unexpected(failed("listen on", path, address.error()));
  auto socket = unix_stream_socket();
  if (!socket) return std::unexpected(failed("listen on", path, socket.error()));
  if (::bind(socket->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return std::unexpected(failed("bind the socket", path, IoError::last()));
  }
  if (::listen(socket->get(), SOMAXCONN) != 0) {
    return std::unexpected(failed("listen on", path, IoError::last()));
  }
  // The socket file is made with the umask's mode; only the owner may connect.
  if (auto mode = sys::chmod(path, 0600); !mode) {
    return std::unexpected(failed("set the mode of", path, mode.error()));
  }
  return std::move(*socket);
}

}  // namespace

std::string control_runtime_dir_for(std::optional<std::string_view> tmpdir, uid_t uid) {
  if (tmpdir && tmpdir->starts_with('/') && is_valid_utf8(*tmpdir)) return join_path(*tmpdir, "tessaravine");
  return fmt::format("/tmp/tessaravine-{}", uid);
}

std::string control_runtime_dir() {
  const char* tmpdir = std::getenv("TMPDIR");
  return control_runtime_dir_for(tmpdir ? std::optional<std::string_view>(tmpdir) : std::nullopt, ::geteuid());
}

std::string control_lock_name(const std::optional<std::string>& instance) {
  return instance ? fmt::format("control-{}.lock", *instance) : std::string("control.lock");
}

std::string control_socket_name(const std::optional<std::string>& instance) {
  return instance ? fmt::format("control-{}.sock", *instance) : std::string("control.sock");
}

std::string control_socket_path(const std::optional<std::string>& instance) {
  return utf8_lossy(join_path(control_runtime_dir(), control_socket_name(instance)));
}

IoResult<ControlClaim> claim_control_channel(const std::optional<std::string>& instance) {
  return claim_control_channel_in(control_runtime_dir(), instance);
}

IoResult<ControlClaim> claim_control_channel_in(std::string_view runtime_dir,
                                                const std::optional<std::string>& instance) {
  const std::string dir(runtime_dir);
  if (auto made = create_runtime_dir(dir); !made) return std::unexpected(made.error());
  if (auto checked = check_private_dir(dir); !checked) return std::unexpected(checked.error());

  const std::string lock_path = join_path(dir, control_lock_name(instance));
  // Never truncated: the file holds no data, and a running primary's file stays untouched.
  // Without blocking and without following a link: a FIFO put in its place would hold the start
  // for ever, and a link would lock (or create) a file elsewhere.
  auto lock_file = sys::open(lock_path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (!lock_file) return std::unexpected(failed("open the lock file", lock_path, lock_file.error()));
  auto lock_info = sys::fstat(lock_file->get());
  if (!lock_info) return std::unexpected(failed("open the lock file", lock_path, lock_info.error()));
  if (!S_ISREG(lock_info->st_mode)) {
    return std::unexpected(failed("open the lock file", lock_path, IoError::custom("not a regular file", EINVAL)));
  }
  auto locked = try_lock(lock_file->get());
  if (!locked) return std::unexpected(failed("lock", lock_path, locked.error()));
  if (!*locked) return ControlChannelTaken{};

  // Only the lock holder gets here, so this removes a file left by a primary that has ended,
  // never the socket of a live one.
  const std::string socket_path = utf8_lossy(join_path(dir, control_socket_name(instance)));
  (void)sys::unlink(socket_path);
  auto socket = listen_at(socket_path);
  if (!socket) return std::unexpected(socket.error());
  return ControlChannelOwner{.lock_file = std::move(*lock_file), .socket = std::move(*socket)};
}

}  // namespace tv
