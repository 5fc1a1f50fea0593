#include "app/start/process_logger.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "core/base/sync.h"

namespace tv::app {

namespace {
// Only the program's own records are written: the framework's and libraries' are dropped.
constexpr std::string_view product_word = "tessaravine";

bool level_written(log::Level level) {
  return static_cast<int>(level) <= static_cast<int>(log::Level::Info);
}

// Standard error, taken by one line's writer at a time. One write call is atomic on a pipe
// only up to PIPE_BUF (4096 bytes); a longer line goes in pieces, and without the lock the
// pieces of two threads' lines would alternate.
Guarded<int>& standard_error() {
  static Guarded<int> fd(STDERR_FILENO);
  return fd;
}
}  // namespace

bool ProcessLogger::enabled(log::Level level, std::string_view) const {
  return level_written(level);
}

std::optional<std::string> ProcessLogger::line_for(const log::Record& record) {
  if (!level_written(record.level)) return std::nullopt;
  if (!record.target.starts_with(product_word)) return std::nullopt;
  std::string line;
  line.push_back('[');
  line.append(log::level_name(record.level));
  line.append("] ");
  line.append(record.message());
  line.push_back('\n');
  return line;
}

void ProcessLogger::log(const log::Record& record) {
  const auto line = line_for(record);
  if (!line) return;
  // A closed or full standard error drops the line: logging never stops the program.
  const auto fd = lock(standard_error());
  const char* data = line->data();
  std::size_t left = line->size();
  while (left > 0) {
    const ssize_t n = ::write(*fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

void install_process_logger() {
  static ProcessLogger logger;
  log::set_logger(&logger, log::Level::Info);
}

}  // namespace tv::app
