#include "app/editor/editor_link.h"

#include <utility>

#include "app/start/test_hooks.h"
#include "core/base/json_read.h"
#include "core/base/log.h"
#include "core/base/unicode.h"

namespace tv::app {

namespace {

constexpr std::string_view log_target = "tessaravine_lib::editor";
constexpr std::string_view trace_target = "tessaravine_lib::test_hooks";

class FrameworkChannel final : public PageChannel {
 public:
  explicit FrameworkChannel(tvfw::Channel channel) : channel_(std::move(channel)) {}
  bool send_text(std::string text) override { return channel_.send_text(std::move(text)); }
  void take_keys_first() override { (void)channel_.take_keys_first(); }

 private:
  tvfw::Channel channel_;
};

// Lets the lock go before the end of the scope.
template <class T>
void release(RankedGuard<T> guard) {
  (void)guard;
}

std::string type_of(const Json& message) {
  const Json* type = find_member(message, "type");
  return type && type->is_string() ? utf8_lossy(type->get_ref<const std::string&>()) : "(no type)";
}

// The test seam "link": what the link did with a message, by its type and docId, so the
// end-to-end tests follow the road without looking at the page.
void trace(std::string_view what, const Json& message) {
  if (!test_hooks::enabled("link")) return;
  const Json* doc_id = find_member(message, "docId");
  if (doc_id && doc_id->is_string()) {
    log::info(trace_target, "Link: {} {} {}", what, type_of(message),
              utf8_lossy(doc_id->get_ref<const std::string&>()));
  } else {
    log::info(trace_target, "Link: {} {}", what, type_of(message));
  }
}

void trace_event(std::string_view event) {
  if (test_hooks::enabled("link")) log::info(trace_target, "Link: {}", event);
}

// The compact JSON text of the message; none when a text in it is not UTF-8, which JSON cannot
// carry. (The framework's own writing would replace such bytes and send a text nobody wrote.)
std::optional<std::string> json_text_of(const Json& message) {
  try {
    return message.dump();
  } catch (const Json::type_error&) {
    return std::nullopt;
  }
}

bool send_json_over_channel(PageChannel& channel, const Json& message) {
  auto text = json_text_of(message);
  if (!text) {
    log::warn(log_target, "The page message {} is not sent: it holds a text that is not UTF-8.", type_of(message));
    return false;
  }
  if (!channel.send_text(std::move(*text))) return false;
  trace("sent", message);
  return true;
}

// Called with the lock held, which it releases. Whether this ready was a reload.
bool flush_or_drop_queue(EditorLink& editor, RankedGuard<EditorLinkState> link) {
  const bool reload = link->loaded_once;
  link->ready = true;
  link->loaded_once = true;
  // The page's key handler is installed before it connects: a ready page routes its own keys.
  if (link->channel) link->channel->take_keys_first();
  std::vector<Json> taken = std::exchange(link->queue, {});
  if (!reload && link->channel) {
    // A message the page refuses now is lost: sending it later would put it behind newer ones.
    for (const Json& message : taken) (void)send_json_over_channel(*link->channel, message);
    release(std::move(link));
    editor.page_ready.notify_all();
    return false;
  }
  release(std::move(link));
  editor.page_ready.notify_all();
  for (const Json& message : taken) trace("dropped", message);
  return reload;
}

void send_locked(RankedGuard<EditorLinkState>& link, Json& message) {
  if (link->ready && link->channel && send_json_over_channel(*link->channel, message)) return;
  trace("queued", message);
  link->queue.push_back(std::move(message));
}

}  // namespace

std::shared_ptr<PageChannel> page_channel_of(tvfw::Channel channel) {
  return std::make_shared<FrameworkChannel>(std::move(channel));
}

PageStart editor_connect(EditorLink& editor, std::shared_ptr<PageChannel> channel) {
  auto link = lock(editor.link);
  link->channel = std::move(channel);
  link->ready = false;
  ++link->page_load;
  trace_event(fmt::format("connect {}", link->page_load));
  if (link->ready_early) {
    link->connected = false;
    link->ready_early = false;
    return flush_or_drop_queue(editor, std::move(link)) ? PageStart::reload : PageStart::first_load;
  }
  link->connected = true;
  return PageStart::waiting;
}

PageStart ready(EditorLink& editor) {
  auto link = lock(editor.link);
  trace_event("ready");
  if (link->connected) {
    link->connected = false;
    return flush_or_drop_queue(editor, std::move(link)) ? PageStart::reload : PageStart::first_load;
  }
  link->ready_early = true;
  link->ready = false;
  log::warn(log_target, "The page sent ready before its connect. The Shell waits for the connect.");
  return PageStart::waiting;
}

void send_to_page(EditorLink& editor, Json message) {
  auto link = lock(editor.link);
  send_locked(link, message);
}

void send_to_page_load(EditorLink& editor, std::uint64_t page_load, Json message) {
  auto link = lock(editor.link);
  if (link->page_load != page_load) {
    trace("dropped", message);
    return;
  }
  send_locked(link, message);
}

std::uint64_t current_page_load(EditorLink& editor) {
  return lock(editor.link)->page_load;
}

bool is_page_ready(EditorLink& editor) {
  return lock(editor.link)->ready;
}

namespace {
thread_local bool waits_refused = false;
}  // namespace

void refuse_page_waits_on_this_thread() {
  waits_refused = true;
}

bool page_waits_refused() {
  return waits_refused;
}

bool wait_page_ready(EditorLink& editor, std::chrono::seconds timeout) {
  if (page_waits_refused()) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto link = lock(editor.link);
  return link.wait_until(editor.page_ready, deadline, [&] { return link->ready; });
}

}  // namespace tv::app
