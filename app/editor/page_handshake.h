#pragma once
// The bridge's side of the page's handshake: the link decides, the bridge acts on a page that
// has loaded again by sending it the whole state.

#include <memory>

#include "app/editor/editor_link.h"
#include "app/shell/shell.h"

namespace tv::app {

// The command `editor_connect`. The dialogs the old page showed or was to show are answered
// "cancel" first. A reload noticed here (the page's `ready` came first) sends the
// whole state on the thread "tessaravine-reload", since the page's commands must not wait for it.
void connect_page(const std::shared_ptr<Shell>& shell, std::shared_ptr<PageChannel> channel);

// The page message `ready`. A reload noticed here sends the whole state on the calling thread,
// the one that handles the message.
void handle_ready(Shell& shell);

}  // namespace tv::app
