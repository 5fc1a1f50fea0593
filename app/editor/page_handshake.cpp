#include "app/editor/page_handshake.h"

#include "app/editor/page_start.h"
#include "app/shell/dialogs.h"
#include "app/window/menu_actions.h"

namespace tv::app {

void connect_page(const std::shared_ptr<Shell>& shell, std::shared_ptr<PageChannel> channel) {
  // The old page's dialogs end before the new page gets anything: unanswered, each would hold
  // its asker and every later dialog for ever.
  PageStart start = PageStart::waiting;
  end_page_dialogs(*shell, [&] { start = editor_connect(shell->editor, std::move(channel)); });
  if (start == PageStart::reload) spawn_reload(shell);
}

void handle_ready(Shell& shell) {
  if (ready(shell.editor) == PageStart::reload) on_page_ready(shell);
}

}  // namespace tv::app
