#pragma once
// The one-time setup step inside the event loop, before the application reports ready.

#include <memory>
#include <optional>
#include <string>

#include "app/framework/app.h"
#include "app/start/startup_state.h"

namespace tv::app {

[[nodiscard]] tvfw::Result<void> setup_app(std::unique_ptr<StartupState> state, const tvfw::AppHandle& app);

// The web view's data folder: the framework's, or for a named instance its folder in
// "instances"; none when the framework cannot tell.
[[nodiscard]] std::optional<std::string> instance_data_dir(const tvfw::AppHandle& app,
                                                           const std::optional<std::string>& instance);

}  // namespace tv::app
