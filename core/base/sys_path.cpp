/*
 * Wraps POSIX file calls so that each failure comes back as an error value and not through errno.
 * The calls that take a path first turn it into a C string with c_path, which refuses a NUL byte,
 * then make the system call and capture errno at once. Descriptors come from openat, which adds
 * close-on-exec, and are owned by UniqueFd, so early returns close them. The larger helpers for
 * reading, writing and locking are built from these small ones.
 */
#include "core/base/sys_path.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace tv::sys {

namespace {

// No system call has run at this point, so errno says nothing useful; EINVAL is supplied for
// callers that test the code.
IoError nul_error() {
  return IoError::custom("file name contained an unexpected NUL byte", EINVAL);
}

}  // namespace

bool has_nul(std::string_view path) {
  return path.find('\0') != std::string_view::npos;
}

// The copy is needed even for a good path, since a string_view need not end with a NUL.
IoResult<std::string> c_path(std::string_view path) {
  if (has_nul(path)) {
    return std::unexpected(nul_error());
  }
  return std::string(path);
}

// AT_FDCWD resolves a relative path against the current folder, as plain open does.
IoResult<UniqueFd> open(std::string_view path, int flags, mode_t mode) {
  return openat(AT_FDCWD, path, flags, mode);
}

IoResult<UniqueFd> openat(int dir_fd, std::string_view path, int flags, mode_t mode) {
  auto c = c_path(path);
  if (!c) return std::unexpected(c.error());
  const int fd = retry_on_eintr([&] { return ::openat(dir_fd, c->c_str(), flags | O_CLOEXEC, mode); });
  // The error is taken straight after the call, before anything else can overwrite errno.
  if (fd < 0) return std::unexpected(IoError::last());
  return UniqueFd(fd);
}

// Follows symbolic links, so a link whose target is gone gives ENOENT; lstat describes the link
// itself.
IoResult<struct stat> stat(std::string_view path) {
  auto c = c_path(path);
  if (!c) return std::unexpected(c.error());
  struct stat st {};
  if (::stat(c->c_str(), &st) != 0) return std::unexpected(IoError::last());
  return st;
}

IoResult<struct stat> lstat(std::string_view path) {
  auto c = c_path(path);
  if (!c) return std::unexpected(c.error());
  struct stat st {};
  if (::lstat(c->c_str(), &st) != 0) return std::unexpected(IoError::last());
  return st;
}

IoResult<struct stat> fstat(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(IoError::last());
  return st;
}

// Creates one level only, and the process's creation mask is taken off the mode.
IoResult<void> mkdir(std::string_view path, mode_t mode) {
  auto c = c_path(path);
  if (!c) return std::unexpected(c.error());
  if (::mkdir(c->c_str(), mode) != 0) return std::unexpected(IoError::last());
  return {};
}

// Removes a symbolic link itself, not the file it points to.
IoResult<void> unlink(std::string_view path) {
  auto c = c_path(path);
  if (!c) return std::unexpected(c.error());
  if (::unlink(c->c_str()) != 0) return std::unexpected(IoError::last());
  return {};
}

IoResult<void> rmdir(std::string_view path) {
  auto c = c_path(path);
  if (!c) return std::unexpected(c.error());
  if (::rmdir(c->c_str()) != 0) return std::unexpected(IoError::last());
  return {};
}

// An existing file at the target is replaced in one step. Both names must be on the same file
// system, otherwise the call fails with EXDEV.
IoResult<void> rename(std::string_view from, std::string_view to) {
  auto a = c_path(from);
  if (!a) return std::unexpected(a.error());
  auto b = c_path(to);
  if (!b) return std::unexpected(b.error());
  if (::rename(a->c_str(), b->c_str()) != 0) return std::unexpected(IoError::last());
  return {};
}

IoResult<void> chmod(std::string_view path, mode_t mode) {
  auto c = c_path(path);
  if (!c) return std::unexpected(c.error());
  if (::chmod(c->c_str(), mode) != 0) return std::unexpected(IoError::last());
  return {};
}

// The system call neither ends its result with a NUL nor tells that it cut it, so only a result
// shorter than the buffer is known to be whole. A target of exactly 256 bytes therefore takes a
// second round with 512.
IoResult<std::string> readlink(std::string_view path) {
  auto c = c_path(path);
  if (!c) return std::unexpected(c.error());
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(c->c_str(), buffer.data(), buffer.size());
    if (n < 0) return std::unexpected(IoError::last());
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      return buffer;
    }
    // The target may have been cut: try again with more room.
    buffer.resize(buffer.size() * 2);
  }
}

IoResult<std::string> program_path(std::string_view exe_link) {
  auto path = readlink(exe_link);
  constexpr std::string_view deleted = " (deleted)";
  // "/usr/bin/x (deleted)" becomes "/usr/bin/x". An error from readlink fails the first test and
  // is returned as it is.
  if (path && path->ends_with(deleted)) path->resize(path->size() - deleted.size());
  return path;
}

IoResult<std::string> realpath(std::string_view path) {
  auto c = c_path(path);
  if (!c) return std::unexpected(c.error());
  // With a null buffer realpath allocates the result with malloc, so it has to go back through
  // free.
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(c->c_str(), nullptr), &::free);
  if (!resolved) return std::unexpected(IoError::last());
  return std::string(resolved.get());
}

IoResult<void> fsync(int fd) {
  if (retry_on_eintr([&] { return ::fsync(fd); }) != 0) return std::unexpected(IoError::last());
  return {};
}

// Takes the descriptor by value, so the caller's copy is empty afterwards. It is released before
// the call, or the destructor would close the same number a second time.
IoResult<void> close(UniqueFd fd) {
  // Linux releases the descriptor even when close is interrupted, so EINTR is no failure and
  // must not be retried (the number may already belong to another file).
  if (::close(fd.release()) != 0 && errno != EINTR) return std::unexpected(IoError::last());
  return {};
}

IoResult<void> fsync_dir(std::string_view path) {
  // O_DIRECTORY makes the open fail when the path names something other than a folder.
  auto dir = open(path, O_RDONLY | O_DIRECTORY);
  if (!dir) return std::unexpected(dir.error());
  return fsync(dir->get());
}

// After a short write the rest is sent: with 10 bytes of which 4 are taken, the next round writes
// the last 6. Empty data makes no call and succeeds. After an error the bytes already taken stay
// written.
IoResult<void> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = retry_on_eintr([&] { return ::write(fd, data.data(), data.size()); });
    if (n < 0) return std::unexpected(IoError::last());
    // A write that takes nothing would make this loop spin for ever.
    if (n == 0) return std::unexpected(IoError::custom("failed to write whole buffer", EIO));
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

IoResult<void> pwrite_all(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    const ssize_t n = retry_on_eintr([&] { return ::pwrite(fd, data.data(), data.size(), offset); });
    if (n < 0) return std::unexpected(IoError::last());
    if (n == 0) return std::unexpected(IoError::custom("failed to write whole buffer", EIO));
    data.remove_prefix(static_cast<size_t>(n));
    // The offset moves with the data: 4 bytes taken at 100 put the next write at 104.
    offset += n;
  }
  return {};
}

// Starts at the current position and stops when read returns 0. An error part way discards what
// was read so far.
IoResult<std::string> read_all(int fd) {
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = retry_on_eintr([&] { return ::read(fd, buffer, sizeof buffer); });
    if (n < 0) return std::unexpected(IoError::last());
    if (n == 0) return out;
    out.append(buffer, static_cast<size_t>(n));
  }
}

IoResult<std::string> read_regular_file(std::string_view path) {
  auto fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!fd) return std::unexpected(fd.error());
  // The open descriptor is examined and not the path, so the check and the read concern the same
  // file even if the name is replaced in between.
  auto st = fstat(fd->get());
  if (!st) return std::unexpected(st.error());
  if (S_ISDIR(st->st_mode)) return std::unexpected(IoError::from_errno(EISDIR));
  if (!S_ISREG(st->st_mode)) return std::unexpected(IoError::custom("not a regular file", EINVAL));
  return read_all(fd->get());
}

IoResult<void> write_new_file(std::string_view path, std::string_view bytes, mode_t mode, NewFileMode mode_rule) {
  // Nothing at the path is the usual case and no failure; any other error, such as a folder under
  // the name, stops here before anything is created.
  if (auto removed = unlink(path); !removed && !removed.error().is(ENOENT)) return removed;
  auto fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
  if (!fd) return std::unexpected(fd.error());
  // The steps run inside a lambda so that a failure in one of them reaches the single cleanup
  // below. With a mask of 022, a mode of 0664 would be created as 0644; Exact restores 0664.
  const auto written = [&]() -> IoResult<void> {
    // The creation mask may have taken bits that the mode must keep.
    if (mode_rule == NewFileMode::Exact && ::fchmod(fd->get(), mode) != 0) return std::unexpected(IoError::last());
    if (auto r = write_all(fd->get(), bytes); !r) return r;
    if (auto r = fsync(fd->get()); !r) return r;
    // Closing belongs to the checked steps, since a late write error may be reported only here.
    return close(std::move(*fd));
  }();
  // The file is ours (it was created exclusively), so removing it cannot take another's.
  if (!written) (void)unlink(path);
  return written;
}

// The lock belongs to the open descriptor, so the caller must keep the returned value for as long
// as the lock is needed. If flock fails, the descriptor is closed on return.
IoResult<UniqueFd> lock_folder(std::string_view folder) {
  auto fd = open(folder, O_RDONLY | O_DIRECTORY);
  if (!fd) return std::unexpected(fd.error());
  if (retry_on_eintr([&] { return ::flock(fd->get(), LOCK_EX); }) != 0) return std::unexpected(IoError::last());
  return fd;
}

}  // namespace tv::sys
