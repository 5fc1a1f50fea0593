#pragma once
// Locks with a place in a fixed lock order. A thread may take a lock only while every lock it
// already holds comes earlier in the order; taking one in the wrong order is a broken invariant
// and ends the process at once, naming both locks, instead of deadlocking some day under load.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/base/sync.h"

namespace tv {

namespace ranked_lock_detail {
// Records that this thread takes a lock of `rank`; fatal when it holds one of the same or a
// later rank.
void enter(unsigned rank, std::string_view name);
void leave(unsigned rank);
}  // namespace ranked_lock_detail

template <class T>
class Ranked;

// A guard of a ranked lock. It belongs to the thread that took it.
template <class T>
class RankedGuard {
 public:
  RankedGuard(const RankedGuard&) = delete;
  RankedGuard& operator=(const RankedGuard&) = delete;
  RankedGuard(RankedGuard&& other) noexcept
      : rank_(other.rank_), held_(std::exchange(other.held_, false)), guard_(std::move(other.guard_)) {}
  RankedGuard& operator=(RankedGuard&&) = delete;
  ~RankedGuard() {
    if (held_) ranked_lock_detail::leave(rank_);
  }

  T& operator*() const { return *guard_; }
  T* operator->() const { return guard_.operator->(); }
  T& get() const { return guard_.get(); }

  template <class Pred>
  void wait(std::condition_variable& cv, Pred pred) {
    guard_.wait(cv, std::move(pred));
  }
  template <class Clock, class Duration, class Pred>
  bool wait_until(std::condition_variable& cv, std::chrono::time_point<Clock, Duration> deadline, Pred pred) {
    return guard_.wait_until(cv, deadline, std::move(pred));
  }
  template <class Rep, class Period, class Pred>
  bool wait_for(std::condition_variable& cv, std::chrono::duration<Rep, Period> timeout, Pred pred) {
    return guard_.wait_for(cv, timeout, std::move(pred));
  }

 private:
  template <class U>
  friend RankedGuard<U> lock(Ranked<U>& ranked);
  RankedGuard(unsigned rank, Guard<T> guard) : rank_(rank), held_(true), guard_(std::move(guard)) {}
  unsigned rank_;
  bool held_;
  Guard<T> guard_;
};

// A guarded value with its rank (1 is taken first; at most 31) and a name for the fatal text.
template <class T>
class Ranked {
 public:
  template <class... Args>
  explicit Ranked(unsigned rank, std::string_view name, Args&&... args)
      : rank_(rank), name_(name), guarded_(std::forward<Args>(args)...) {}
  Ranked(const Ranked&) = delete;
  Ranked& operator=(const Ranked&) = delete;

  [[nodiscard]] unsigned rank() const { return rank_; }
  [[nodiscard]] std::string_view name() const { return name_; }

 private:
  template <class U>
  friend RankedGuard<U> lock(Ranked<U>& ranked);
  unsigned rank_;
  std::string_view name_;
  Guarded<T> guarded_;
};

// Takes the lock after checking its place in the order (before waiting for it, so that a wrong
// order is reported even when it would deadlock).
template <class T>
RankedGuard<T> lock(Ranked<T>& ranked) {
  ranked_lock_detail::enter(ranked.rank_, ranked.name_);
  return RankedGuard<T>(ranked.rank_, lock(ranked.guarded_));
}

}  // namespace tv
