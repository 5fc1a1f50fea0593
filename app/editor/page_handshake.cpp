#include "app/editor/page_handshake.h"

#include "app/editor/page_start.h"
#include "app/window/menu_actions.h"

namespace tv::app {

void connect_page(const std::shared_ptr<Shell>& shell, std::shared_ptr<PageChannel> channel) {
  if (editor_connect(shell->editor, std::move(channel)) == PageStart::reload) spawn_reload(shell);
}

void handle_ready(Shell& shell) {
  if (ready(shell.editor) == PageStart::reload) on_page_ready(shell);
}

}  // namespace tv::app
