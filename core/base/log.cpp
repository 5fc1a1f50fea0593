/*
 * Keeps the process's one logger and its level limit in two atomics. `write` compares a record's
 * level with the limit first, and `dispatch` then asks the logger itself before handing the record
 * over.
 */
#include "core/base/log.h"

namespace tv::log {

namespace {
std::atomic<Logger*> installed{nullptr};
std::atomic<int> installed_max{0};
}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "?";
}

void set_logger(Logger* l, Level level) {
  installed.store(l, std::memory_order_release);
  installed_max.store(l ? static_cast<int>(level) : 0, std::memory_order_release);
}

Logger* logger() {
  return installed.load(std::memory_order_acquire);
}

Level max_level() {
  const int level = installed_max.load(std::memory_order_relaxed);
  // 0 means "no logger": below every level, so nothing passes `write`'s check.
  return static_cast<Level>(level);
}

void dispatch(Level level, std::string_view target, fmt::string_view format, fmt::format_args args) {
  // Loaded once, so the null check and both calls use the same logger even when `set_logger` runs
  // meanwhile.
  Logger* l = logger();
  if (!l || !l->enabled(level, target)) return;
  l->log(Record{level, target, format, args});
}

}  // namespace tv::log
