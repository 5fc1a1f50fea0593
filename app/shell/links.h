#pragma once
// Following a link that the user clicked in a document.

#include <optional>
#include <string>

#include "app/shell/shell.h"

namespace tv::app {

// The body of a link job on its "tessaravine-work" thread: `kind` "url", "file" or "wiki" as the
// page sent it, `target` trimmed and never empty, `doc_id` the document the link is in.
void follow_link(Shell& shell, const std::string& kind, const std::optional<std::string>& doc_id,
                 const std::string& target);

}  // namespace tv::app
