#pragma once
// The logging facade: levels, a target per record (the module path of the code that logs, such
// as "tessaravine_core::settings") and `{}` formatting. The program installs one logger behind
// it at start; until then, records go nowhere.

#include <atomic>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace tv::log {

enum class Level : int { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

[[nodiscard]] std::string_view level_name(Level level);

// One record as the facade hands it over. The message is formatted on demand, so a record
// that the logger drops costs no formatting.
struct Record {
  Level level;
  std::string_view target;
  fmt::string_view format;
  fmt::format_args args;

  [[nodiscard]] std::string message() const { return fmt::vformat(format, args); }
};

class Logger {
 public:
  virtual ~Logger() = default;
  [[nodiscard]] virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void log(const Record& record) = 0;
  virtual void flush() = 0;
};

// Installs the logger for the rest of the process (it must outlive every log call) and the most
// detailed level that is produced at all. Passing nullptr removes it (tests).
void set_logger(Logger* logger, Level max_level);
[[nodiscard]] Logger* logger();
[[nodiscard]] Level max_level();

void dispatch(Level level, std::string_view target, fmt::string_view format, fmt::format_args args);

template <class... Args>
void write(Level level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (static_cast<int>(level) > static_cast<int>(max_level())) return;
  dispatch(level, target, format, fmt::make_format_args(args...));
}

template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  write(Level::Error, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  write(Level::Warn, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  write(Level::Info, target, format, std::forward<Args>(args)...);
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  write(Level::Debug, target, format, std::forward<Args>(args)...);
}

}  // namespace tv::log
