#pragma once
// Work in queues by key: the items of one key run one after the other, in the order they were
// posted, on a thread that lives while its queue has work; the items of different keys run at
// the same time. So a slow item holds up only the items of its own key.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/base/sync.h"

namespace tv::app {

class SerialQueues {
 public:
  // `thread_name` names every thread the queues start.
  explicit SerialQueues(std::string thread_name);
  SerialQueues(const SerialQueues&) = delete;
  SerialQueues& operator=(const SerialQueues&) = delete;

  // Queues `work` behind the key's earlier items. When the key had none waiting or running, a
  // thread starts for it; when that thread cannot start, the item is dropped (the thread start
  // logs why) and the result is false.
  bool post(const std::string& key, std::move_only_function<void()> work);

 private:
  using Queues = std::map<std::string, std::deque<std::move_only_function<void()>>>;
  static void drain(const std::shared_ptr<Guarded<Queues>>& queues, const std::string& key);

  std::string thread_name_;
  // Shared with the threads: a key is listed while its thread runs, its queue holding the items
  // that the thread has not taken yet.
  std::shared_ptr<Guarded<Queues>> queues_;
};

}  // namespace tv::app
