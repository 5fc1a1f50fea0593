#pragma once
// What the application entry hands to the setup step.

#include <optional>
#include <string>
#include <vector>

#include "core/base/sync.h"
#include "core/control/control_channel.h"

namespace tv::app {

struct StartupState {
  // Absolute, normalised paths from the command line, in command-line order.
  std::vector<std::string> file_paths;
  std::optional<std::string> instance;
  // The listening control socket and the control lock file, when this process is the primary
  // instance; the setup step takes them out for the control server. Whatever is still here
  // when the state is freed closes, the socket before the lock.
  Guarded<std::optional<ControlChannelOwner>> control;
};

}  // namespace tv::app
