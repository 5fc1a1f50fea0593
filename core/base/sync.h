#pragma once
// The one way to take a mutex (`lock`) and the one way to start a named thread
// (`spawn_named_thread`).

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace tv {

inline constexpr std::string_view poisoned_lock_text = "a thread panicked while it held this lock";

// Ends the process with the poisoned-lock text.
[[noreturn]] void fatal_poisoned_lock();

template <class T>
class Guarded;
template <class T>
class Guard;
template <class T>
[[nodiscard]] Guard<T> lock(Guarded<T>& guarded);

// Exclusive access to a guarded value until it goes out of scope. Released while its thread is
// unwinding from an exception, it marks the value poisoned: the value may be half changed, so
// nobody may use it again.
template <class T>
class Guard {
 public:
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  Guard(Guard&& other) noexcept
      : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
  Guard& operator=(Guard&&) = delete;
  ~Guard() {
    if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
  }

  T& operator*() const { return owner_->value_; }
  T* operator->() const { return &owner_->value_; }
  T& get() const { return owner_->value_; }

  // Waits on a condition variable with the lock released meanwhile.
  template <class Pred>
  void wait(std::condition_variable& cv, Pred pred) {
    cv.wait(lock_, pred);
    check();
  }
  template <class Clock, class Duration, class Pred>
  bool wait_until(std::condition_variable& cv, std::chrono::time_point<Clock, Duration> deadline, Pred pred) {
    const bool result = cv.wait_until(lock_, deadline, pred);
    check();
    return result;
  }
  template <class Rep, class Period, class Pred>
  bool wait_for(std::condition_variable& cv, std::chrono::duration<Rep, Period> timeout, Pred pred) {
    return wait_until(cv, std::chrono::steady_clock::now() + timeout, std::move(pred));
  }

 private:
  friend class Guarded<T>;
  template <class U>
  friend Guard<U> lock(Guarded<U>& guarded);
  explicit Guard(Guarded<T>& owner) : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {
    check();
  }
  void check() const {
    if (owner_->poisoned_) fatal_poisoned_lock();
  }
  Guarded<T>* owner_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_;
};

// A mutex together with the value it guards. Reach the value only through `lock`.
template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

 private:
  friend class Guard<T>;
  template <class U>
  friend Guard<U> lock(Guarded<U>& guarded);
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  T value_;
};

// Takes the lock. A value poisoned by a failing thread ends the process.
template <class T>
Guard<T> lock(Guarded<T>& guarded) {
  return Guard<T>(guarded);
}

// Starts a detached thread named `name` with the default stack size, running `body` once.
// The operating-system name is cut to 15 bytes (Linux refuses longer); the full name stays
// available as `current_thread_name`. When the system refuses the thread, `body` is dropped
// unrun, one error record is logged and the result is false.
bool spawn_named_thread(std::string name, std::move_only_function<void()> body);

// The system's reason for the calling thread's last refused `spawn_named_thread`, for callers
// that word their own message about what is missing without the thread.
[[nodiscard]] const std::string& last_thread_start_error();

// The full name given to `spawn_named_thread`, or "" for other threads.
[[nodiscard]] const std::string& current_thread_name();

namespace testing {
// Makes the next `count` thread starts fail with the error `code`, as the system would.
void fail_next_thread_starts(int count, int code);
}  // namespace testing

}  // namespace tv
