#include "core/base/sync.h"

#include <pthread.h>

#include <atomic>
#include <memory>

#include "core/base/fatal.h"
#include "core/base/log.h"
#include "core/base/os_error.h"

namespace tv {

namespace {

constexpr std::string_view log_target = "tessaravine_core::sync";
// Linux keeps at most 15 bytes of a thread name (16 with the terminating NUL).
constexpr std::size_t os_thread_name_max = 15;

thread_local std::string thread_name;
thread_local std::string start_error;

std::atomic<int> failing_starts{0};
std::atomic<int> failing_code{0};

struct ThreadStart {
  std::string name;
  std::move_only_function<void()> body;
};

// The name cut to the system's limit, at a character boundary.
std::string os_thread_name(std::string_view name) {
  if (name.size() <= os_thread_name_max) return std::string(name);
  std::size_t end = os_thread_name_max;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return std::string(name.substr(0, end));
}

void* thread_main(void* raw) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
  // Naming is cosmetic: a refusal here never counts as a failed start.
  (void)pthread_setname_np(pthread_self(), os_thread_name(start->name).c_str());
  thread_name = std::move(start->name);
  auto body = std::move(start->body);
  start.reset();
  body();
  return nullptr;
}

int create_thread(pthread_t* thread, ThreadStart* start) {
  int remaining = failing_starts.load();
  while (remaining > 0) {
    if (failing_starts.compare_exchange_weak(remaining, remaining - 1)) return failing_code.load();
  }
  return pthread_create(thread, nullptr, &thread_main, start);
}

}  // namespace

void fatal_poisoned_lock() {
  fatal_error(poisoned_lock_text);
}

bool spawn_named_thread(std::string name, std::move_only_function<void()> body) {
  auto start = std::make_unique<ThreadStart>(ThreadStart{name, std::move(body)});
  pthread_t thread{};
  const int code = create_thread(&thread, start.get());
  if (code != 0) {
    start.reset();  // drops the callable and what it owns
    start_error = os_error_text(code);
    log::error(log_target, "Cannot start the thread {}: {}", name, start_error);
    return false;
  }
  start.release();  // now owned by the new thread
  pthread_detach(thread);
  return true;
}

const std::string& last_thread_start_error() {
  return start_error;
}

const std::string& current_thread_name() {
  return thread_name;
}

namespace testing {
void fail_next_thread_starts(int count, int code) {
  failing_code.store(code);
  failing_starts.store(count);
}
}  // namespace testing

}  // namespace tv
