#include "app/editor/editor_link.h"

namespace tv::app {

void send_to_page(EditorLink& editor, Json message) {
  auto link = lock(editor.link);
  if (link->ready && link->channel && link->channel->send(message)) return;
  link->queue.push_back(std::move(message));
}

}  // namespace tv::app
