#pragma once
// The application's shell as the watcher event loop sees it, and the loop's thread body.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/shell/shell.h"
#include "core/base/channel.h"
#include "core/documents/tab_write.h"
#include "core/watch/watcher_event_loop.h"

namespace tv::app {

// Sends the page {type "external", docId, text, version, ackSeq}, with reason "close" when the
// tab is among `closing`. Called with the main lock held.
void send_external_text(Shell& shell, std::span<const std::string> closing, const DocumentEvent::External& outcome);

// Acts on what the watcher found for a tab: a file that cannot be read is logged and shown as
// "Cannot open" on a thread of its own; a file back with a text the tab knows gets the text the
// tab held back, and the page its `written` or `writeFailed`. Called without any lock.
void handle_doc_outcome(Shell& shell, const WatchOutcome& outcome);

// Looks at `path` now, as the watcher does once its reports came to rest. Called without any
// lock.
void look_at_changed_path(Shell& shell, std::string_view path);

// The body of "tessaravine-watch": the watcher event loop on the shell, until every sender of
// the changed paths is gone.
void watch_shell_thread(std::shared_ptr<Shell> shell, Receiver<std::string> changed);

}  // namespace tv::app
