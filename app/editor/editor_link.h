#pragma once
// The link to the editor page of the main window. It decides whether a host message can go to
// the page now or must wait, keeps what waits, notices when a page has loaded for the first time
// or again, and lets blocking code wait until the page is ready.
//
// The page hands the host a channel with the command `editor_connect`, then reports `ready`.
// The first ready of the program delivers, in order, every message queued since start-up. Any
// later load starts from nothing: what was queued for the old page is dropped and the bridge
// sends the new page the whole state again.
//
// Every send happens under the link's lock, so messages from different threads reach the page in
// the order in which their senders took it, and none overtakes those of a flush. The lock comes
// last in the shell's lock order; nothing is taken under it, and nothing under it waits for the
// page (the channel only queues).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/editor/page_messages.h"
#include "app/framework/ipc.h"
#include "core/base/channel.h"
#include "core/base/ranked_lock.h"
#include "core/base/strict_json.h"

namespace tv::app {

// The page's end of the link: one compact JSON text per message.
class PageChannel {
 public:
  virtual ~PageChannel() = default;
  // Hands the text to the page without waiting for it; false when the page that made the
  // channel is gone or the channel refuses the text.
  [[nodiscard]] virtual bool send_text(std::string text) = 0;
  // The page is ready: its window hands it each key press first from now on.
  virtual void take_keys_first() {}
};

// The framework's channel, which passes the text to the page as data and dies with its page.
[[nodiscard]] std::shared_ptr<PageChannel> page_channel_of(tvfw::Channel channel);

struct EditorLinkState {
  std::vector<Json> queue;  // messages waiting for the page, in order
  // The waiting editor requests by request id: where the page's answer goes.
  std::map<std::string, Sender<PageAnswer>> pending;
  std::shared_ptr<PageChannel> channel;  // the page's channel, from the first connect on
  bool ready = false;                    // the current page said ready after its connect
  bool loaded_once = false;              // some page was ready before: a later ready is a reload
  bool connected = false;                // a connect came and its ready has not yet
  bool ready_early = false;              // a ready came before the connect of its page
  // Raised by every connect. A new page numbers its calls and changes from 1 again, so a reply to
  // work begun for one page load must reach only that load.
  std::uint64_t page_load = 0;
};

struct EditorLink {
  // The editor lock comes last in the shell's lock order: messages are sent under any other lock.
  static constexpr unsigned rank = 11;

  std::condition_variable page_ready;  // woken when the page becomes ready
  Ranked<EditorLinkState> link{rank, "editor"};
  std::atomic<std::uint64_t> next_request{0};  // the last request number handed out
};

// What a connect or a `ready` made of the link.
enum class PageStart {
  waiting,     // the other half of the handshake is still to come
  first_load,  // the queue went to the page
  reload,      // a page that had loaded before is ready again: the queue was dropped and the
               // bridge must send the whole state (`on_page_ready`)
};

// The page's channel arrived (the command `editor_connect`). It replaces any earlier channel and
// the page is not ready until its `ready`; when that came first, the connect completes it.
[[nodiscard]] PageStart editor_connect(EditorLink& editor, std::shared_ptr<PageChannel> channel);

// The page's message `ready`. Without a connect of its own (the page sent it too early, or a
// second time) it is kept for the coming connect, with a warning.
[[nodiscard]] PageStart ready(EditorLink& editor);

// Sends the message at once when the page is ready; otherwise, or when the page refuses it, it
// waits in the queue. Never blocks on the page and never fails for the caller. A message that
// cannot be written as JSON text (a text that is not UTF-8) counts as refused and is logged.
void send_to_page(EditorLink& editor, Json message);

// `send_to_page` for a reply to work begun for the page load `page_load`: dropped when another
// page has connected since.
void send_to_page_load(EditorLink& editor, std::uint64_t page_load, Json message);

// The number of the current page load (0 before the first connect).
[[nodiscard]] std::uint64_t current_page_load(EditorLink& editor);

[[nodiscard]] bool is_page_ready(EditorLink& editor);

// Waits until the page is ready, at most `timeout` on the monotonic clock (which stands still
// while the system sleeps); whether it is. Never called with another of the shell's locks held.
// False at once on a thread that refuses waits for the page.
[[nodiscard]] bool wait_page_ready(EditorLink& editor, std::chrono::seconds timeout);

// From now on the calling thread may not wait for the page: the thread that delivers the page's
// commands and messages (the page's answers come on it, so a wait there could only time out,
// holding up every other message meanwhile) and the main thread (the event loop must not block).
void refuse_page_waits_on_this_thread();

// Whether the calling thread refuses waits for the page.
[[nodiscard]] bool page_waits_refused();

}  // namespace tv::app
