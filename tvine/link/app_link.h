#pragma once
// The app link: how `tvine` talks to the running app, one control call at a time over the
// control socket. It starts the app in the background when nobody listens, runs each call on a
// short-lived worker thread so that a hanging app cannot hang `tvine`, repairs a broken
// connection once when repeating the call is harmless, and keeps the connection for the next
// call.

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/os_error.h"
#include "core/base/strict_json.h"
#include "core/control/control_client.h"
#include "tvine/cli/command_line.h"

namespace tv::cli {

// How long the link waits; tests shorten them.
struct LinkLimits {
  std::chrono::milliseconds connect{300};        // the first connect of a call
  std::chrono::milliseconds start_wait{10'000};  // for a started app's channel
  std::chrono::milliseconds start_connect{500};  // each connect while it starts
  std::chrono::milliseconds start_poll{100};     // the pause between those
  std::chrono::milliseconds answer{30'000};      // for the app's answer
};

// One per process, lent to every call; used by one thread at a time.
struct AppLink {
  // Where the app program is looked for. Only an absolute folder is searched: a relative or
  // empty one would run a program from the caller's working folder.
  std::string app_folder;
  std::optional<std::string> instance;
  std::optional<Json> last_resolve_answer;
  // The `resolveTab` answer that chose the focused tab because no tab was named.
  std::optional<Json> focused_tab_notice;
  std::optional<ControlClient> connection;
  LinkLimits limits;
};

// TESSARAVINE_APP_DIR when it is set and not blank (used as it stands), else the folder of
// `program` (tvine's own path), else "".
[[nodiscard]] std::string app_folder_from(std::optional<std::string_view> app_dir_env,
                                          const std::optional<std::string>& program);
// The link of this process: app folder from the environment and /proc/self/exe, instance from
// TESSARAVINE_INSTANCE (tvine has no option for it).
[[nodiscard]] AppLink make_app_link();

// Runs one control method. A null result comes back as {"ok": true}.
[[nodiscard]] std::expected<Json, CliError> call_app(AppLink& link, std::string_view method, const Json& params);

// The error code name of the calling thread's last failed call, or of tab resolution. Every
// `call_app` clears it first; reading leaves it.
[[nodiscard]] const std::optional<std::string>& last_error_code();
void set_error_code(std::optional<std::string> code);

// Calls that change nothing, so that repeating one after a broken connection is harmless.
[[nodiscard]] bool is_read_only_call(std::string_view method, const Json& params);

// The app program in `folder`: "Tessaravine", else "tessaravine", whichever is a regular
// executable file (links followed); none in a folder that is not absolute.
[[nodiscard]] std::optional<std::string> find_app_program(std::string_view folder);

// Starts `program` with "--background", the standard streams on /dev/null, in a session of its
// own (an MCP client that kills tvine's process group leaves the app running). The child is
// reaped in the background, so none is left a zombie while tvine runs on.
[[nodiscard]] IoResult<pid_t> spawn_app(const std::string& program);

}  // namespace tv::cli
