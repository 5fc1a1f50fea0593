#pragma once
// Path-taking system calls that refuse a NUL byte before the call: a C string would silently
// end at it, so the call would check or open another file than the one named.
// Every descriptor is opened close-on-exec; calls that can be interrupted are retried.

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "core/base/os_error.h"
#include "core/base/unique_fd.h"

namespace tv::sys {

// Repeats a call that failed with EINTR (a signal came before it did anything) and returns its
// last result. Not for close(): Linux releases the descriptor even when close is interrupted.
template <class F>
auto retry_on_eintr(F call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// The path as a C string, or an error when it holds a NUL byte.
[[nodiscard]] IoResult<std::string> c_path(std::string_view path);
[[nodiscard]] bool has_nul(std::string_view path);

[[nodiscard]] IoResult<UniqueFd> open(std::string_view path, int flags, mode_t mode = 0);
[[nodiscard]] IoResult<UniqueFd> openat(int dir_fd, std::string_view path, int flags, mode_t mode = 0);
[[nodiscard]] IoResult<struct stat> stat(std::string_view path);
[[nodiscard]] IoResult<struct stat> lstat(std::string_view path);
[[nodiscard]] IoResult<struct stat> fstat(int fd);
[[nodiscard]] IoResult<void> mkdir(std::string_view path, mode_t mode);
[[nodiscard]] IoResult<void> unlink(std::string_view path);
[[nodiscard]] IoResult<void> rmdir(std::string_view path);
[[nodiscard]] IoResult<void> rename(std::string_view from, std::string_view to);
[[nodiscard]] IoResult<void> chmod(std::string_view path, mode_t mode);
[[nodiscard]] IoResult<std::string> readlink(std::string_view path);
[[nodiscard]] IoResult<std::string> realpath(std::string_view path);
// The program file that a process runs, read from its "/proc/PID/exe" (or "/proc/self/exe")
// link. Once that file was replaced (an update installed while the program runs) the kernel's
// link ends in " (deleted)"; that is left out, for the program now at the path is the one a
// new start runs.
[[nodiscard]] IoResult<std::string> program_path(std::string_view exe_link);
[[nodiscard]] IoResult<void> fsync(int fd);
// Closes the descriptor and reports the error that some file systems (NFS) only give here.
[[nodiscard]] IoResult<void> close(UniqueFd fd);
// Flushes a folder's entries (after a rename into it).
[[nodiscard]] IoResult<void> fsync_dir(std::string_view path);
// Writes all of `data`, retrying short writes and EINTR.
[[nodiscard]] IoResult<void> write_all(int fd, std::string_view data);
// Writes all of `data` from `offset` on, retrying short writes and EINTR; the file position
// stays where it was.
[[nodiscard]] IoResult<void> pwrite_all(int fd, std::string_view data, off_t offset = 0);
// Reads to the end of the descriptor.
[[nodiscard]] IoResult<std::string> read_all(int fd);

// The whole content of a small regular file. It is opened without blocking and examined before
// a byte is read, since a FIFO or a device under the name would block or never end: a folder
// gives EISDIR, any other file that is not regular "not a regular file" (EINVAL).
[[nodiscard]] IoResult<std::string> read_regular_file(std::string_view path);

// How `write_new_file` sets the new file's permissions.
enum class NewFileMode {
  // The mode less the process's creation mask, as any file the program makes.
  LessUmask,
  // Exactly the mode, whatever the creation mask.
  Exact,
};

// Writes `bytes` as a new file at `path` and flushes it to the disk (the first half of a
// durable replace; the caller renames it into place). Whatever is at `path` is removed first, so
// that the file can be created exclusively and without following links: a name planted there
// (a link to another file, a FIFO) is never written through. A failed write removes the file
// again, so that a full disk is not left holding a partial copy.
[[nodiscard]] IoResult<void> write_new_file(std::string_view path, std::string_view bytes, mode_t mode,
                                            NewFileMode mode_rule);

// Takes the exclusive lock of a folder, waiting for it; it is held until the descriptor is
// closed. Processes that share a folder (two windows of one data folder) take it around the
// steps that must not meet; flock locks of two descriptors exclude each other also inside one
// process. An error when the folder cannot be opened or the file system has no such locks.
[[nodiscard]] IoResult<UniqueFd> lock_folder(std::string_view folder);

}  // namespace tv::sys
