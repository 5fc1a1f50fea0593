/*
 * Collects log records in memory for a test to compare afterwards. Construction installs the
 * object as the logger at Trace level and destruction installs a null one, so two of them must not
 * overlap: the first to go would also end the other's capture.
 */
#pragma once
// Test support: a logger that keeps every record it is given, installed for one scope.

#include <mutex>
#include <string>
#include <vector>

#include "core/base/log.h"

namespace tv::testing {

struct CapturedRecord {
  log::Level level;
  std::string target;
  std::string message;
  friend bool operator==(const CapturedRecord&, const CapturedRecord&) = default;
};

class CaptureLogger final : public log::Logger {
 public:
  CaptureLogger() { log::set_logger(this, log::Level::Trace); }
  ~CaptureLogger() override { log::set_logger(nullptr, log::Level::Error); }
  CaptureLogger(const CaptureLogger&) = delete;
  CaptureLogger& operator=(const CaptureLogger&) = delete;

  [[nodiscard]] bool enabled(log::Level, std::string_view) const override { return true; }
  void log(const log::Record& record) override {
    std::lock_guard guard(mutex_);
    // Target and message are stored as strings of their own.
    records_.push_back({record.level, std::string(record.target), record.message()});
  }
  void flush() override {}

  // Returns a copy made under the lock, so other threads may go on logging while the test reads
  // it.
  [[nodiscard]] std::vector<CapturedRecord> records() const {
    std::lock_guard guard(mutex_);
    return records_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<CapturedRecord> records_;
};

}  // namespace tv::testing
