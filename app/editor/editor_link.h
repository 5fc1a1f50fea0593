#pragma once
// The link to the editor page of the main window: host messages wait in a queue until the page
// has connected and said it is ready.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/framework/ipc.h"
#include "core/base/ranked_lock.h"
#include "core/base/strict_json.h"

namespace tv::app {

struct EditorLinkState {
  std::vector<Json> queue;               // messages waiting for the page, in order
  std::optional<tvfw::Channel> channel;  // the page's channel, from its first connect on
  bool ready = false;                    // the current page said ready after its connect
  bool loaded_once = false;              // some page was ready before: a later ready is a reload
  bool connected = false;                // a connect came and its ready has not yet
  bool ready_early = false;              // a ready came before the connect of its page
};

struct EditorLink {
  // The editor lock comes last in the shell's lock order: messages are sent under any other lock.
  static constexpr unsigned rank = 10;

  std::condition_variable page_ready;  // woken when the page becomes ready
  Ranked<EditorLinkState> link{rank, "editor"};
  std::atomic<std::uint64_t> next_request{0};
};

// Sends the message at once when the page is ready and its channel is set; otherwise, or when
// the send fails, appends it to the queue, which keeps the order and goes out when the page
// reports ready. Never blocks on the page.
void send_to_page(EditorLink& editor, Json message);

}  // namespace tv::app
