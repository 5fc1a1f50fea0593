#pragma once
// The single-instance hand-off: a start that finds another process holding the control lock
// gives that process its files, asks it to come to the front and ends, instead of opening a
// second window.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::app {

enum class HandOffOutcome {
  HandedOver,  // the process ends with status 0
  GaveUp,      // start-up goes on as a window without the control channel
};

// The log line of a hand-off that is given up.
inline constexpr std::string_view hand_off_gave_up_text =
    "Another process owns the control channel but did not answer. This window runs without it.";

// The start-up id to pass on: XDG_ACTIVATION_TOKEN, else DESKTOP_STARTUP_ID; a value counts
// when it is set, valid UTF-8 and not empty.
[[nodiscard]] std::optional<std::string> startup_id_from(std::optional<std::string_view> activation_token,
                                                         std::optional<std::string_view> desktop_startup_id);
[[nodiscard]] std::optional<std::string> startup_id();

// Hands the files (absolute, in command-line order) to the running process of this instance.
[[nodiscard]] HandOffOutcome hand_off_to_running_instance(const std::optional<std::string>& instance,
                                                          const std::vector<std::string>& paths);

struct HandOffTarget {
  std::string socket_path;
  // How long to keep trying while the socket is missing or nobody listens yet.
  std::chrono::milliseconds connect_timeout{3000};
  // The longest wait for each reply once connected: a process that accepts and never answers
  // must not keep this one waiting for ever.
  std::chrono::milliseconds reply_time_limit{30000};
  std::optional<std::string> startup_id;
};

// The hand-off to a given socket (tests).
[[nodiscard]] HandOffOutcome hand_off_to(const HandOffTarget& target, const std::vector<std::string>& paths);

}  // namespace tv::app
