#pragma once
// The page's messages to the host (the command `editor_message`). Each is read with its type's
// check (page_messages.h) and handled or handed on; a message that fails the check, or of a type
// the host does not know, is dropped without an answer.
//
// The messages arrive on the one thread of the page's commands, in the order the page sent them.
// Short changes of the state happen there. Nothing there may wait for the page, whose answers
// come on that very thread: work that can block (a shell call, spelling, a link, a shortcut)
// runs on a thread "tessaravine-work" of its own per message, and the documents' saved texts go
// to one queue per document ("tessaravine-changes"), so a slow write holds up no other message
// and two changes of one document never overtake each other.

#include <memory>

#include "app/shell/shell.h"
#include "core/base/strict_json.h"

namespace tv::app {

// Handles `message` (any JSON value) or hands it on, without waiting for the work it starts.
void handle_page_message(const std::shared_ptr<Shell>& shell, const Json& message);

}  // namespace tv::app
