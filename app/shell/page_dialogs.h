#pragma once
// The in-page dialogs: one is shown at a time, the others wait in order.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "core/base/channel.h"
#include "core/base/strict_json.h"

namespace tv::app {

struct QueuedDialog {
  Json message;  // the whole "dialog" message
  std::string id;
  Sender<std::string> reply;  // the one answer: the page's choice
};

struct ShownDialog {
  std::string id;
  Sender<std::string> reply;
};

struct PageDialogs {
  std::deque<QueuedDialog> queue;
  std::uint64_t next_number = 0;  // the first dialog is "d1"
  std::optional<ShownDialog> current;
};

}  // namespace tv::app
