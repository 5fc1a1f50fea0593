#pragma once
// The application's one logger: accepted records become one line each on standard error.

#include <optional>
#include <string>

#include "core/base/log.h"

namespace tv::app {

class ProcessLogger final : public log::Logger {
 public:
  [[nodiscard]] bool enabled(log::Level level, std::string_view target) const override;
  void log(const log::Record& record) override;
  void flush() override {}

  // The line for a record, or nothing when the record is dropped.
  [[nodiscard]] static std::optional<std::string> line_for(const log::Record& record);
};

// Installs the process logger for the rest of the process, with the most detailed level info.
void install_process_logger();

}  // namespace tv::app
