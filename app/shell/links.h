#pragma once
// Following a link that the user clicked in a document. Link targets are text from documents,
// which come from anywhere: a followed link opens exactly the file or the web page it names, a
// web page only through the desktop's opener, and a new note only inside the document's folder.

#include <optional>
#include <string>
#include <vector>

#include "app/shell/shell.h"
#include "core/base/os_error.h"
#include "core/documents/network_volume.h"

namespace tv::app {

// The body of a link job on its "tessaravine-work" thread: `kind` "url", "file" or "wiki" as the
// page sent it, `doc_id` the document the link is in (else the active one). Every outcome ends
// in an open, the opener or a log line; the page gets no answer. Called without a shell lock.
void follow_link(Shell& shell, const std::string& kind, const std::optional<std::string>& doc_id,
                 const std::string& target);
// The same with the volume test of `probe`.
void follow_link(const VolumeProbe& probe, Shell& shell, const std::string& kind,
                 const std::optional<std::string>& doc_id, const std::string& target);

// The paths of all tabs that have one, in tab order. Takes the main lock itself.
[[nodiscard]] std::vector<std::string> open_file_paths(Shell& shell);

// Hands the URL to the desktop's default handler through the application's opener: the
// opener's error text on failure.
[[nodiscard]] std::expected<void, std::string> open_with_system(Shell& shell, const std::string& url);

}  // namespace tv::app
