#pragma once
// Path-taking system calls that refuse a NUL byte before the call: a C string would silently
// end at it, so the call would check or open another file than the one named.
// Every descriptor is opened close-on-exec; calls that can be interrupted are retried.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/base/os_error.h"
#include "core/base/unique_fd.h"

namespace tv::sys {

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
// Reads to the end of the descriptor.
[[nodiscard]] IoResult<std::string> read_all(int fd);

}  // namespace tv::sys
