#pragma once
// Test support: work done in a forked child, for conditions that must not reach the test
// process (a full disk of a small tmpfs, another user id, a descriptor limit) and for a second
// process that races the first. The child reports by its exit status: 0 is success, any other
// number names the step that failed, and `child_cannot` says that the condition cannot be made
// here (the test then skips).

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace tv::testing {

inline constexpr int child_cannot = 77;

// Forks, runs `body` in the child and ends it with the status `body` returns. The parent gets a
// handle to wait for.
inline pid_t start_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  return child;
}

// The exit status of a child started by `start_child`; -1 when it did not end by exiting.
inline int wait_child(pid_t child) {
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

inline int run_in_child(const std::function<int()>& body) {
  return wait_child(start_child(body));
}

// In a child: a tmpfs of `size` (as mount takes it, "256k") mounted on `folder` inside a mount
// namespace of its own, so nothing stays mounted whatever happens. False where the system
// allows none.
inline bool mount_small_tmpfs(const std::string& folder, const std::string& size) {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
}

}  // namespace tv::testing
