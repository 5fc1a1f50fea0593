#pragma once
// Where the control channel lives and how one process becomes its owner: a private folder per
// user under the temporary folder, holding a lock file and the listening Unix socket of each
// instance. The lock, not the socket file, decides who is primary.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/base/os_error.h"
#include "core/base/unique_fd.h"

namespace tv {

// The runtime folder: "tessaravine" inside TMPDIR when that is an absolute path, else
// "/tmp/tessaravine-<uid>". /tmp is shared by every user, so one fixed name there would let
// the first user's folder lock everybody else out.
[[nodiscard]] std::string control_runtime_dir();
// The same rule over a given TMPDIR value (none when unset) and user id. A value that is
// empty, relative or not valid UTF-8 counts as unset: the folder must also be expressible as
// the socket path's text, and the app and the command-line tool must agree on it.
[[nodiscard]] std::string control_runtime_dir_for(std::optional<std::string_view> tmpdir, uid_t uid);

// "control.lock" / "control.sock", or "control-<name>.lock" / ".sock" for a named instance.
[[nodiscard]] std::string control_lock_name(const std::optional<std::string>& instance);
[[nodiscard]] std::string control_socket_name(const std::optional<std::string>& instance);
[[nodiscard]] std::string control_socket_path(const std::optional<std::string>& instance);

// The primary instance's hold on the channel. Both descriptors are closed on exec; the lock
// lasts as long as `lock_file` stays open.
struct ControlChannelOwner {
  UniqueFd lock_file;
  UniqueFd socket;  // listening
};
// Another process holds the lock.
struct ControlChannelTaken {};
using ControlClaim = std::variant<ControlChannelOwner, ControlChannelTaken>;

// Takes the instance's lock without waiting and, with it, creates the listening socket.
// Errors are values; none of them is fatal for the caller.
[[nodiscard]] IoResult<ControlClaim> claim_control_channel(const std::optional<std::string>& instance);
// The same inside a given runtime folder (tests).
[[nodiscard]] IoResult<ControlClaim> claim_control_channel_in(std::string_view runtime_dir,
                                                              const std::optional<std::string>& instance);

}  // namespace tv
