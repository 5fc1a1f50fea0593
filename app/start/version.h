#pragma once
// The running version: the one version of the application, shown and recorded everywhere.

#include <string_view>

#include "app/config/app_config.h"

namespace tv::app {

[[nodiscard]] inline std::string_view app_version_text() {
  return kVersion;
}

}  // namespace tv::app
