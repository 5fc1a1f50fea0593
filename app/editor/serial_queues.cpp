#include "app/editor/serial_queues.h"

#include <utility>

namespace tv::app {

SerialQueues::SerialQueues(std::string thread_name)
    : thread_name_(std::move(thread_name)), queues_(std::make_shared<Guarded<Queues>>()) {}

bool SerialQueues::post(const std::string& key, std::move_only_function<void()> work) {
  {
    auto queues = lock(*queues_);
    const auto [entry, fresh] = queues->try_emplace(key);
    entry->second.push_back(std::move(work));
    // The key's thread takes it after the items before it.
    if (!fresh) return true;
  }
  if (spawn_named_thread(thread_name_, [queues = queues_, key] { drain(queues, key); })) return true;
  lock(*queues_)->erase(key);
  return false;
}

void SerialQueues::drain(const std::shared_ptr<Guarded<Queues>>& queues, const std::string& key) {
  while (true) {
    std::move_only_function<void()> work;
    {
      auto locked = lock(*queues);
      const auto entry = locked->find(key);
      if (entry->second.empty()) {
        // The next item of the key starts a new thread.
        locked->erase(entry);
        return;
      }
      work = std::move(entry->second.front());
      entry->second.pop_front();
    }
    work();
  }
}

}  // namespace tv::app
