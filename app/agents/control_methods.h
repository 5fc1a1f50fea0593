#pragma once
// The application's side of the control channel: the 17 methods that second instances, the
// command-line tool and agents call, and the agent permissions they are checked against.

#include <expected>
#include <memory>
#include <string_view>

#include "app/agents/editor_method.h"
#include "app/shell/shell.h"
#include "core/control/control_api.h"

namespace tv::app {

// The version of the control protocol that ping reports (not the application's version).
inline constexpr std::string_view control_protocol_version = "1.0.0";
// The window framework the application runs on, as ping names it.
inline constexpr std::string_view control_shell_word = "gtk";

// Runs one control method on the shell, on the calling thread. `debug` is never served.
[[nodiscard]] std::expected<Json, ControlError> handle_control_method(Shell& shell, ControlMethod method,
                                                                      const Json& params,
                                                                      const EditorWaits& waits = {});

// `handle_control_method`, with a method that fails in a way nobody planned for (an exception)
// answering an error: the caller's thread, the connection and the program go on. The page's
// shell calls that run control methods come through here too.
[[nodiscard]] std::expected<Json, ControlError> run_control_method(Shell& shell, ControlMethod method,
                                                                   const Json& params, const EditorWaits& waits = {});

// The `ControlApi` the control server is given. It keeps the `Shell` alive for as long as the
// server runs.
class AppControlApi final : public ControlApi {
 public:
  explicit AppControlApi(std::shared_ptr<Shell> shell, EditorWaits waits = {});

  // `run_control_method`.
  [[nodiscard]] std::expected<Json, ControlError> handle(ControlMethod method, const Json& params) override;
  // Under the shell's main lock: the stored boolean of `agentPermissions`, else the default (on
  // for every key but keymap).
  [[nodiscard]] bool is_allowed(std::string_view key) override;

 private:
  std::shared_ptr<Shell> shell_;
  EditorWaits waits_;
};

}  // namespace tv::app
