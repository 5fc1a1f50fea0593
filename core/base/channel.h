/*
 * Moves values between threads through one shared State, which the senders and the receiver own
 * jointly, so it lives until the last of them goes. The queue, the sender count and the receiver
 * flag are read and changed under its mutex; the condition variable wakes a waiting receiver for a
 * new value or for the loss of the last sender. A channel starts at make_channel, which gives one
 * sender and the receiver; further senders are copies.
 */
#pragma once
// A multi-producer, single-consumer unbounded channel. Senders are copied freely; the channel
// is disconnected for the receiver once every sender is gone and the queue is empty, and for
// senders once the receiver is gone.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tv {

// try_recv also reports Timeout, for a queue that is empty while senders remain.
enum class RecvStatus { Ok, Timeout, Disconnected };

namespace channel_detail {

template <class T>
struct State {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  // Live Sender objects that hold this state; copying one raises the count, moving one leaves it
  // alone.
  std::size_t senders = 0;
  bool receiver_alive = true;
};

}  // namespace channel_detail

template <class T>
class Receiver;
template <class T>
class Sender;
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel();

template <class T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) { attach(); }
  Sender& operator=(const Sender& other) {
    if (this != &other) {
      detach();
      state_ = other.state_;
      attach();
    }
    return *this;
  }
  Sender(Sender&& other) noexcept = default;
  // The count moves with the pointer: the old channel loses a sender, while the new one keeps the
  // count it had, so attach must not run here.
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      detach();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Sender() { detach(); }

  // Queues the value; false when the receiver is gone (the value is dropped).
  bool send(T value) const {
    // A moved-from sender has no state and reports failure like one whose receiver is gone.
    if (!state_) return false;
    {
      std::lock_guard guard(state_->mutex);
      if (!state_->receiver_alive) return false;
      state_->queue.push_back(std::move(value));
    }
    state_->ready.notify_one();
    return true;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) { attach(); }
  void attach() {
    if (!state_) return;
    std::lock_guard guard(state_->mutex);
    ++state_->senders;
  }
  void detach() {
    if (!state_) return;
    bool last = false;
    {
      std::lock_guard guard(state_->mutex);
      last = --state_->senders == 0;
    }
    // A receiver in recv waits for a value or for zero senders, so without this wake-up it could
    // sleep on after the last sender went.
    if (last) state_->ready.notify_all();
    state_.reset();
  }
  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  ~Receiver() {
    if (!state_) return;
    std::lock_guard guard(state_->mutex);
    state_->receiver_alive = false;
    state_->queue.clear();
  }

  // Waits without limit; nullopt once disconnected and drained.
  std::optional<T> recv() {
    std::unique_lock guard(state_->mutex);
    // The condition is checked before sleeping and after each wake-up, so a value queued earlier
    // is not missed and a spurious wake-up does not end the wait.
    state_->ready.wait(guard, [&] { return !state_->queue.empty() || state_->senders == 0; });
    return take(guard);
  }

  // Waits until the deadline. `status` tells a time-out from a disconnection.
  template <class Clock, class Duration>
  std::optional<T> recv_until(std::chrono::time_point<Clock, Duration> deadline, RecvStatus* status = nullptr) {
    std::unique_lock guard(state_->mutex);
    const bool woke =
        state_->ready.wait_until(guard, deadline, [&] { return !state_->queue.empty() || state_->senders == 0; });
    // Taking first lets queued values win: with one value left and no senders the status is Ok,
    // and Disconnected comes on the next call.
    auto value = take(guard);
    if (status) *status = value ? RecvStatus::Ok : (woke ? RecvStatus::Disconnected : RecvStatus::Timeout);
    return value;
  }

  template <class Rep, class Period>
  std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout, RecvStatus* status = nullptr) {
    return recv_until(std::chrono::steady_clock::now() + timeout, status);
  }

  std::optional<T> try_recv(RecvStatus* status = nullptr) {
    std::unique_lock guard(state_->mutex);
    auto value = take(guard);
    if (status)
      *status = value ? RecvStatus::Ok : (state_->senders == 0 ? RecvStatus::Disconnected : RecvStatus::Timeout);
    return value;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}
  // The lock parameter is not used; it makes callers show that they hold the mutex.
  std::optional<T> take(std::unique_lock<std::mutex>&) {
    if (state_->queue.empty()) return std::nullopt;
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    return value;
  }
  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<channel_detail::State<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace tv
