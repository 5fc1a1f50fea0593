#pragma once
// The application's side of the control channel: the methods that second instances, the
// command-line tool and agents call, and the agent permissions they are checked against.

#include <expected>
#include <memory>
#include <string_view>

#include "core/control_api.h"
#include "core/settings.h"
#include "core/sync.h"

namespace tv::app {

// The version of the control protocol that ping reports (not the application's version).
inline constexpr std::string_view control_protocol_version = "1.0.0";
// The window framework the application runs on, as ping names it.
inline constexpr std::string_view control_shell_word = "gtk";

// Runs one control method on the application's settings. Only ping is served so far; every
// other method answers that it is not available.
[[nodiscard]] std::expected<Json, ControlError> handle_control_method(Guarded<AppSettings>& settings,
                                                                      ControlMethod method, const Json& params);

// The `ControlApi` the control server is given. It holds the settings (shared with the rest of
// the application) for as long as the server runs.
class AppControlApi final : public ControlApi {
 public:
  explicit AppControlApi(std::shared_ptr<Guarded<AppSettings>> settings);

  [[nodiscard]] std::expected<Json, ControlError> handle(ControlMethod method, const Json& params) override;
  // The stored boolean of `agentPermissions`, else the default (on for every key but keymap).
  [[nodiscard]] bool is_allowed(std::string_view key) override;

 private:
  std::shared_ptr<Guarded<AppSettings>> settings_;
};

}  // namespace tv::app
