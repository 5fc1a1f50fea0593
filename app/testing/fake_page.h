#pragma once
// Test support: the page's end of an editor link, which hands every message the host sends it
// to the test, on the test's own thread, as a page would answer it: from elsewhere than the
// sender, which holds the link's lock while it sends.

#include <chrono>
#include <optional>
#include <string>

#include "app/editor/editor_link.h"
#include "core/base/channel.h"

namespace tv::app::testing {

class FakePage final : public PageChannel {
 public:
  FakePage() {
    auto [sender, receiver] = make_channel<Json>();
    sender_.emplace(std::move(sender));
    received_.emplace(std::move(receiver));
  }
  bool send_text(std::string text) override { return sender_->send(Json::parse(text)); }

  // The next message the page got, waiting at most `timeout` for it; none when none came.
  std::optional<Json> next(std::chrono::seconds timeout = std::chrono::seconds(30)) {
    return received_->recv_for(timeout);
  }
  // The next message without waiting.
  std::optional<Json> try_next() { return received_->try_recv(); }

 private:
  std::optional<Sender<Json>> sender_;
  std::optional<Receiver<Json>> received_;
};

// Connects the page and reports it ready: the link's first page load.
inline void load_page(EditorLink& editor, const std::shared_ptr<FakePage>& page) {
  (void)editor_connect(editor, page);
  (void)ready(editor);
}

}  // namespace tv::app::testing
